/*
 * Takes a command line to its exit status by choosing where the command runs. Help, presets,
 * version and the completion are answered in this process without a session, and `on` goes to
 * startHolder(). The other verbs are resolved first, then the signal thread is started with the
 * Inbox they share, and only then is a holder looked for. If one is found the command acts on its
 * session; otherwise runOneShot() serves it, mostly through a Session that lasts as long as the
 * command. Failures travel back as a Status, whose message is printed and whose exitCode() is
 * returned.
 */
#include "fmradio/App.h"

#include <android/log.h>
#include <binder/BinderDriver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/CommandLine.h"
#include "fmradio/Completion.h"
#include "fmradio/Holder.h"
#include "fmradio/Interactive.h"
#include "fmradio/ResolveCommand.h"
#include "fmradio/PresetsCommand.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/Session.h"
#include "fmradio/SessionClient.h"
#include "fmradio/StatusReport.h"

namespace fmradio {
namespace {

constexpr int kUsageError = 2;

// Asks the service directly, without creating a Session.
Status showServiceStatus(const Options& options, Printer& printer) {
    android::sp<android::IBinder> service;
    if (Status status = findService(&service, options.timeout); !status.isOk()) return status;
    return showStatus(service, options.timeout, nullptr, printer);
}

// The interactive mode gets the session before start() has been called. For other verbs the
// command runs only if start() succeeded, while finish() is called either way. The status returned
// is that of start() or run(), so nothing from finish() changes it.
Status runSession(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox) {
    Session session(options, printer, std::move(inbox));
    if (options.command.verb == Verb::Interactive) return runInteractive(session);
    // events shows everything from the power-on.
    if (options.command.verb == Verb::Events) session.receiver().show(Receiver::Show::Everything);
    Status status = session.start();
    if (status.isOk()) status = session.run(options.command, false);
    session.finish();
    return status;
}

// Reached only when no holder was found. That is why `off` fails here and `play` must name a
// frequency: there is no session to switch off or to take a station from.
Status runOneShot(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox) {
    switch (options.command.verb) {
        case Verb::Status: return showServiceStatus(options, printer);
        case Verb::Off: return Status::failed("no session is on (fmradio on starts one)");
        case Verb::Play:
            if (!options.command.hasFrequency)
                return Status::failed(
                    "play needs a frequency while no session is on, for example: play 98.1");
            return runSession(options, printer, std::move(inbox));
        default: return runSession(options, printer, std::move(inbox));
    }
}

}  // namespace

int runFmradio(int argc, const char* const* argv) {
    // fmradio's own messages say what went wrong and with which path; the
    // platform's log lines would only repeat them raw. ANDROID_LOG_MIN
    // brings them back.
    if (std::getenv("ANDROID_LOG_MIN") == nullptr)
        __android_log_set_minimum_priority(ANDROID_LOG_SILENT);

    // A bare call is a usage error, so the text goes to standard error with status 2; the help
    // verb prints through the Printer and returns 0.
    if (argc < 2) {
        std::fputs(usage().c_str(), stderr);
        return kUsageError;
    }
    // The bash completion's question.
    if (std::strcmp(argv[1], "--complete") == 0) return printCompletions(argc, argv);
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, &options, &error)) {
        // Parsing has failed, yet the printer is built from options: the error is shown as JSON
        // only if the parser had stored that choice before it gave up.
        Printer(options.json, stdout, stderr).error(error);
        return kUsageError;
    }
    Printer printer(options.json, stdout, stderr);
    // The verbs handled in this switch return before the Inbox and the signal thread exist, so no
    // signal becomes an Interrupt item for them.
    switch (options.command.verb) {
        case Verb::Help: {
            const std::string help =
                options.command.topic.empty() ? usage() : commandHelp(options.command.topic, false);
            printer.result(JsonObject().str("type", "help").str("text", help), help);
            return 0;
        }
        case Verb::Presets: {
            // A file of this user's: no service, no session.
            const Status status = runPresets(options.command, printer);
            if (!status.isOk()) printer.error(status.message);
            return status.exitCode();
        }
        case Verb::Version: {
            // Which binder driver a session of this process would run on.
            const std::string binder = android::binderDriverDescription();
            printer.result(JsonObject()
                               .str("type", "version")
                               .str("version", FMRADIO_VERSION)
                               .str("binder", binder),
                           version() + "binder: " + binder + "\n");
            return 0;
        }
        case Verb::On:
            // Resolved before the fork, so that a failure is reported from this process and no
            // holder is started.
            if (Status status = resolveCommand(&options.command); !status.isOk()) {
                printer.error(status.message);
                return status.exitCode();
            }
            // Before any thread exists: the holder is forked.
            return startHolder(options);
        default: break;
    }

    // A command that cannot be resolved ends here, before a holder is sought or a session begun.
    if (Status status = resolveCommand(&options.command); !status.isOk()) {
        printer.error(status.message);
        return status.exitCode();
    }
    // Shared ownership, because the detached signal thread goes on using the inbox until the
    // process ends, even after this function has returned.
    auto inbox = std::make_shared<Inbox>();
    // Must come before anything that may start a thread, the search for a holder included. A
    // thread started earlier would not have the signals blocked, and SIGINT delivered to it would
    // end the process by its default action instead of becoming an item.
    startInterrupts(inbox, options.json);
    // With a session on, commands act on it, those of the interactive mode
    // too.
    if (android::sp<android::IBinder> holder = findHolder(options.timeout); holder != nullptr) {
        // runOnHolder() returns the exit status itself, whereas the interactive mode returns a
        // Status that is still to be printed and converted.
        if (options.command.verb != Verb::Interactive)
            return runOnHolder(holder, options, inbox, printer);
        const Status status = runInteractiveOnSession(holder, options, inbox, printer);
        if (!status.isOk() && !status.message.empty()) printer.error(status.message);
        return status.exitCode();
    }
    Status status = runOneShot(options, printer, inbox);
    // A failure may come without a message; nothing is printed then, and the exit status alone
    // reports it.
    if (!status.isOk() && !status.message.empty()) printer.error(status.message);
    return status.exitCode();
}

}  // namespace fmradio
