#include "fmradio/Interactive.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/LineEditor.h"
#include "fmradio/ResolveCommand.h"

namespace fmradio {
namespace {

const char kPrompt[] = "fm> ";

// Runs the lines of the interactive mode on the session.
class Lines {
public:
    Lines(Session& session, bool terminal) : mSession(session), mTerminal(terminal) {}

    // Runs one line; false once the mode is to end.
    bool run(const std::string& line) {
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) return true;
        Command command;
        std::string error;
        if (!parseCommand(words, true, &command, &error)) {
            fail(error);
            return true;
        }
        if (command.verb == Verb::Quit) return false;
        Status status = resolveCommand(&command);
        if (status.isOk()) status = mSession.run(command, true);
        // play and events end at a Ctrl-C, which the terminal shows as ^C
        // where the cursor stands: the prompt goes below it.
        if (mTerminal && (command.verb == Verb::Play || command.verb == Verb::Events))
            std::fputs("\n", stdout);
        if (status.isOk()) return true;
        fail(status.message);
        if (mSession.radio().binder()->isBinderAlive()) return true;
        mGone = true;
        return false;
    }

    bool failed() const { return mFailed; }
    bool serviceGone() const { return mGone; }

private:
    void fail(const std::string& message) {
        mSession.printer().error(message);
        mFailed = true;
    }

    Session& mSession;
    const bool mTerminal;
    bool mFailed = false;
    bool mGone = false;
};

}  // namespace

Status runInteractive(Session& session) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    if (Status status = session.start(); !status.isOk()) return status;
    Lines lines(session, terminal);
    bool done = false;
    // On a terminal the editor reads the keys and runs each line it
    // completes; otherwise whole lines come in.
    std::unique_ptr<LineEditor> editor;
    if (terminal) {
        session.printer().text("Radio open. Type help for the commands, quit to leave.");
        editor.reset(new LineEditor(kPrompt, [&](std::optional<std::string> line) {
            done = done || !line || !lines.run(*line);
        }));
        startReadingKeys(session.inbox(), STDIN_FILENO);
    } else {
        startReadingLines(session.inbox(), STDIN_FILENO);
    }

    while (!done) {
        std::optional<Item> item =
            session.radio().next(Inbox::Clock::now() + std::chrono::hours(1), true);
        if (!item) continue;
        switch (item->kind) {
            case Item::Kind::Interrupt:
            case Item::Kind::EndOfInput:
                if (terminal) std::fputs("\n", stdout);
                done = true;
                break;
            case Item::Kind::ServiceDied:
                return Status::failed("the FM radio service has gone away");
            case Item::Kind::Key:
                if (editor != nullptr) editor->feed(static_cast<char>(item->value));
                break;
            case Item::Kind::Line:
                done = !lines.run(item->text);
                break;
            default:
                break;
        }
    }
    editor.reset();
    if (lines.serviceGone()) return Status::failed("the FM radio service has gone away");
    session.finish();
    // Each failed command has been reported already.
    return lines.failed() ? Status::failed("") : Status::ok();
}

}  // namespace fmradio
