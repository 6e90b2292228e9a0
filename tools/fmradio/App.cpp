#include "fmradio/App.h"

#include <android/log.h>
#include <binder/BinderDriver.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fmradio/Background.h"
#include "fmradio/CommandLine.h"
#include "fmradio/Holder.h"
#include "fmradio/Interactive.h"
#include "fmradio/Presets.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/Session.h"
#include "fmradio/SessionClient.h"
#include "fmradio/StatusReport.h"

namespace fmradio {
namespace {

constexpr int kUsageError = 2;

Status showServiceStatus(const Options& options, Printer& printer) {
    android::sp<android::IBinder> service;
    if (Status status = findService(&service, options.timeout); !status.isOk()) return status;
    return showStatus(service, options.timeout, nullptr, printer);
}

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

Status runOneShot(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox) {
    switch (options.command.verb) {
        case Verb::Status:
            return showServiceStatus(options, printer);
        case Verb::Off:
            return Status::failed("no session is on (fmradio on starts one)");
        case Verb::Play:
            if (!options.command.hasFrequency)
                return Status::failed("play needs a frequency while no session is on, for example: play 98.1");
            return runSession(options, printer, std::move(inbox));
        default:
            return runSession(options, printer, std::move(inbox));
    }
}

// A preset named on the command line becomes its frequency, and a file to
// save to an absolute path, before the command goes anywhere (a session
// holder runs in a directory of its own).
Status resolveFiles(Command* command) {
    if (command->save && !command->saveTo.empty() && command->saveTo[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return Status::failed("cannot tell the current directory");
        command->saveTo = std::string(cwd) + "/" + command->saveTo;
    }
    if (command->preset.empty()) return Status::ok();
    const std::string path = defaultPresetsPath();
    if (path.empty()) return Status::failed("no presets file: HOME is not set");
    std::vector<Preset> presets;
    if (Status status = loadPresets(path, &presets); !status.isOk()) return status;
    if (Status status = findPreset(presets, command->preset, path, &command->frequencyKHz); !status.isOk())
        return status;
    command->hasFrequency = true;
    command->preset.clear();
    return Status::ok();
}

}  // namespace

int runFmradio(int argc, const char* const* argv) {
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
        Printer(options.json, stdout, stderr).error(error);
        return kUsageError;
    }
    Printer printer(options.json, stdout, stderr);
    switch (options.command.verb) {
        case Verb::Help:
            printer.result(JsonObject().str("type", "help").str("text", usage()), usage());
            return 0;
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
            if (Status status = resolveFiles(&options.command); !status.isOk()) {
                printer.error(status.message);
                return status.exitCode();
            }
            // Before any thread exists: the holder is forked.
            return startHolder(options);
        default:
            break;
    }

    if (Status status = resolveFiles(&options.command); !status.isOk()) {
        printer.error(status.message);
        return status.exitCode();
    }
    auto inbox = std::make_shared<Inbox>();
    startInterrupts(inbox, options.json);
    if (options.command.verb != Verb::Interactive) {
        if (android::sp<android::IBinder> holder = findHolder(options.timeout); holder != nullptr)
            return runOnHolder(holder, options, inbox, printer);
    }
    Status status = runOneShot(options, printer, inbox);
    if (!status.isOk() && !status.message.empty()) printer.error(status.message);
    return status.exitCode();
}

}  // namespace fmradio
