#include "fmradio/Interactive.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/LineEditor.h"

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
        const Status status = mSession.run(command, true);
        // play and events end at a Ctrl-C, which the terminal shows as ^C
        // where the cursor stands: the prompt goes below it.
        if (mTerminal && (command.verb == Verb::Play || command.verb == Verb::Events)) {
            PendingWrite writing;
            std::fputs("\n", stdout);
        }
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

    // A Ctrl-C at a terminal stops the command it came in, and the prompt
    // follows; a SIGTERM, or a Ctrl-C where input is not a terminal (no
    // prompt follows: the next line would start at once), ends the mode.
    const auto endsTheMode = [terminal](int signal) { return signal == SIGTERM || !terminal; };
    int endingSignal = 0;
    while (!done) {
        std::optional<Item> item =
            session.radio().next(Inbox::Clock::now() + std::chrono::hours(1), true);
        if (!item) continue;
        switch (item->kind) {
            case Item::Kind::Interrupt:
                if (endsTheMode(item->value)) endingSignal = item->value;
                [[fallthrough]];
            case Item::Kind::EndOfInput:
                if (terminal) {
                    PendingWrite writing;
                    std::fputs("\n", stdout);
                }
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
        if (const int signal = interruptSignal(); signal != 0 && !done) {
            if (endsTheMode(signal)) {
                endingSignal = signal;
                done = true;
            } else {
                carryOnAfterInterrupt();
            }
        }
    }
    editor.reset();
    if (lines.serviceGone()) return Status::failed("the FM radio service has gone away");
    session.finish();
    if (endingSignal != 0) {
        // A command it stopped has said so already.
        Status ended = Status::interrupted(endingSignal);
        ended.message.clear();
        return ended;
    }
    // Each failed command has been reported already.
    return lines.failed() ? Status::failed("") : Status::ok();
}

}  // namespace fmradio
