#include "fmradio/Interactive.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "fmradio/Background.h"

namespace fmradio {

Status runInteractive(Session& session) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    if (Status status = session.start(); !status.isOk()) return status;
    startReadingLines(session.inbox(), STDIN_FILENO);
    if (terminal) session.printer().text("Radio open. Type help for the commands, quit to leave.");

    Printer& printer = session.printer();
    bool failed = false;
    bool prompt = true;
    for (bool done = false; !done;) {
        if (prompt && terminal) {
            std::fputs("fm> ", stdout);
            std::fflush(stdout);
        }
        prompt = false;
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
            case Item::Kind::Line: {
                prompt = true;
                const std::vector<std::string> words = splitWords(item->text);
                if (words.empty()) break;
                Command command;
                std::string error;
                if (!parseCommand(words, true, &command, &error)) {
                    printer.error(error);
                    failed = true;
                    break;
                }
                if (command.verb == Verb::Quit) {
                    done = true;
                    break;
                }
                Status status = session.run(command, true);
                // play and events end at a Ctrl-C, which the terminal shows
                // as ^C where the cursor stands: the prompt goes below it.
                if (terminal && (command.verb == Verb::Play || command.verb == Verb::Events))
                    std::fputs("\n", stdout);
                if (!status.isOk()) {
                    printer.error(status.message);
                    failed = true;
                    if (!session.radio().binder()->isBinderAlive())
                        return Status::failed("the FM radio service has gone away");
                }
                break;
            }
            default:
                break;
        }
    }
    session.finish();
    // Each failed command has been reported already.
    return failed ? Status::failed("") : Status::ok();
}

}  // namespace fmradio
