#include "fmradio/Interactive.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/LineEditor.h"
#include "fmradio/PresetsCommand.h"
#include "fmradio/ResolveCommand.h"
#include "fmradio/SessionClient.h"

namespace fmradio {
namespace {

const char kPrompt[] = "fm> ";

// Where the commands of the lines run: the radio this fmradio opened, or a
// session.
struct Target {
    Printer& printer;
    std::function<Status(const Command&)> run;
    // Whether what the commands run on is still there.
    std::function<bool()> alive;
    // The next item until the deadline, input included.
    std::function<std::optional<Item>(Inbox::Clock::time_point)> next;
};

// Runs the lines of the interactive mode on the target.
class Lines {
public:
    Lines(Target& target, bool terminal) : mTarget(target), mTerminal(terminal) {}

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
        if (status.isOk()) status = mTarget.run(command);
        // play and events end at a Ctrl-C, which the terminal shows as ^C
        // where the cursor stands: the prompt goes below it.
        if (mTerminal && (command.verb == Verb::Play || command.verb == Verb::Events)) {
            PendingWrite writing;
            std::fputs("\n", stdout);
        }
        if (status.isOk()) return true;
        fail(status.message);
        if (mTarget.alive()) return true;
        mGone = true;
        return false;
    }

    bool failed() const { return mFailed; }
    bool gone() const { return mGone; }

private:
    void fail(const std::string& message) {
        // A session has said why already.
        if (!message.empty()) mTarget.printer.error(message);
        mFailed = true;
    }

    Target& mTarget;
    const bool mTerminal;
    bool mFailed = false;
    bool mGone = false;
};

// The prompt's loop over the inbox; `gone` is the message for a target that
// went away under it.
Status prompt(Target& target, const std::shared_ptr<Inbox>& inbox, const char* gone) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    Lines lines(target, terminal);
    bool done = false;
    // On a terminal the editor reads the keys and runs each line it
    // completes; otherwise whole lines come in.
    std::unique_ptr<LineEditor> editor;
    if (terminal) {
        target.printer.text("Radio open. Type help for the commands, quit to leave.");
        editor.reset(new LineEditor(kPrompt, [&](std::optional<std::string> line) {
            done = done || !line || !lines.run(*line);
        }));
        startReadingKeys(inbox, STDIN_FILENO);
    } else {
        startReadingLines(inbox, STDIN_FILENO);
    }

    // A Ctrl-C at a terminal stops the command it came in, and the prompt
    // follows; a SIGTERM, or a Ctrl-C where input is not a terminal (no
    // prompt follows: the next line would start at once), ends the mode.
    const auto endsTheMode = [terminal](int signal) { return signal == SIGTERM || !terminal; };
    int endingSignal = 0;
    while (!done) {
        std::optional<Item> item = target.next(Inbox::Clock::now() + std::chrono::hours(1));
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
            case Item::Kind::ServiceDied: return Status::failed(gone);
            case Item::Kind::Key:
                if (editor != nullptr) editor->feed(static_cast<char>(item->value));
                break;
            case Item::Kind::Line: done = !lines.run(item->text); break;
            default: break;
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
    if (lines.gone()) return Status::failed(gone);
    if (endingSignal != 0) {
        // A command it stopped has said so already.
        Status ended = Status::interrupted(endingSignal);
        ended.message.clear();
        return ended;
    }
    // Each failed command has been reported already.
    return lines.failed() ? Status::failed("") : Status::ok();
}

}  // namespace

Status runInteractive(Session& session) {
    if (Status status = session.start(); !status.isOk()) return status;
    Target target{
        session.printer(), [&](const Command& command) { return session.run(command, true); },
        [&] { return session.radio().binder()->isBinderAlive(); },
        [&](Inbox::Clock::time_point deadline) { return session.radio().next(deadline, true); }};
    const Status status = prompt(target, session.inbox(), "the FM radio service has gone away");
    if (status.isOk() || status.message.empty()) session.finish();
    return status;
}

Status runInteractiveOnSession(const android::sp<android::IBinder>& holder, const Options& options,
                               const std::shared_ptr<Inbox>& inbox, Printer& printer) {
    Target target{printer,
                  [&](const Command& command) {
                      // The help of the prompt and the presets file are this
                      // fmradio's own.
                      if (command.verb == Verb::Help) {
                          const std::string help = command.topic.empty()
                                                       ? interactiveHelp()
                                                       : commandHelp(command.topic, true);
                          printer.result(JsonObject().str("type", "help").str("text", help), help);
                          return Status::ok();
                      }
                      if (command.verb == Verb::Presets) return runPresets(command, printer);
                      Options line = options;
                      line.command = command;
                      const int exit = runOnHolder(holder, line, inbox, printer, true);
                      return exit == 0 ? Status::ok() : Status::failed("");
                  },
                  [&] { return holder->isBinderAlive(); },
                  [&](Inbox::Clock::time_point deadline) {
                      return inbox->take([](const Item&) { return true; }, deadline);
                  }};
    return prompt(target, inbox, "the fmradio session has ended");
}

}  // namespace fmradio
