#include "fmradio/App.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/CommandLine.h"
#include "fmradio/Interactive.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/ServiceState.h"
#include "fmradio/Session.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

constexpr int kUsageError = 2;

Status showState(Printer& printer) {
    android::sp<android::IBinder> service;
    if (Status status = findService(&service); !status.isOk()) return status;
    return showServiceState(service, printer);
}

Status runSession(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox) {
    Session session(options, printer, std::move(inbox));
    if (options.command.verb == Verb::Interactive) return runInteractive(session);
    if (options.command.verb == Verb::Events) session.receiver().show(Receiver::Show::Everything);
    Status status = session.start();
    if (status.isOk()) status = session.run(options.command, false);
    // The radio is closed even after a failure; the first failure is the one told.
    Status closed = session.finish();
    return status.isOk() ? closed : status;
}

}  // namespace

int runFmradio(int argc, const char* const* argv) {
    auto inbox = std::make_shared<Inbox>();
    startInterrupts(inbox);
    // The platform's own messages would drown the output; ANDROID_LOG_MIN
    // brings them back.
    if (std::getenv("ANDROID_LOG_MIN") == nullptr) __android_log_set_minimum_priority(ANDROID_LOG_ERROR);

    if (argc < 2) {
        std::fputs(usage().c_str(), stderr);
        return kUsageError;
    }
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, &options, &error)) {
        std::fprintf(stderr, "fmradio: %s\n", printable(error).c_str());
        return kUsageError;
    }

    Printer printer(options.json, stdout, stderr);
    Status status;
    switch (options.command.verb) {
        case Verb::Help:
            printer.result(JsonObject().str("type", "help").str("text", usage()), usage());
            return 0;
        case Verb::Status:
            status = showState(printer);
            break;
        default:
            status = runSession(options, printer, inbox);
            break;
    }
    if (!status.isOk() && !status.message.empty()) printer.error(status.message);
    return status.exitCode();
}

}  // namespace fmradio
