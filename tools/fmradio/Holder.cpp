#include "fmradio/Holder.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include <binder/HostExtensions.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "fmradio/Background.h"
#include "fmradio/ControlProtocol.h"
#include "fmradio/ControlService.h"
#include "fmradio/Frequency.h"
#include "fmradio/Monitor.h"
#include "fmradio/Session.h"
#include "fmradio/SinkStream.h"

namespace fmradio {
namespace {

// How long the holder waits, before it ends, for the caller of `off` and an
// attached caller to take their last output and go (each exits on it at
// once): the connection's end would drop one-way calls still unread.
constexpr std::chrono::seconds kGoodbyeTime{2};
constexpr std::chrono::seconds kClientCheck{1};

// The output of one caller: its streams and a Printer over them.
class CallerOutput {
public:
    static std::unique_ptr<CallerOutput> open(const ControlRequest& request) {
        std::FILE* out = openSinkStream(request.sink, 1);
        std::FILE* err = openSinkStream(request.sink, 2);
        if (out == nullptr || err == nullptr) {
            if (out != nullptr) std::fclose(out);
            if (err != nullptr) std::fclose(err);
            return nullptr;
        }
        return std::unique_ptr<CallerOutput>(new CallerOutput(request, out, err));
    }
    ~CallerOutput() {
        std::fclose(mOut);
        std::fclose(mErr);
        (void)mSink->unlinkToDeath(mRecipient);
    }

    Printer& printer() { return mPrinter; }
    const android::sp<android::IBinder>& sink() const { return mSink; }
    void setRecipient(const android::sp<android::IBinder::DeathRecipient>& r) { mRecipient = r; }
    // Ends the caller's command: its output first, then its exit status.
    void finish(int exitStatus) {
        std::fflush(mOut);
        std::fflush(mErr);
        sendFinished(mSink, exitStatus);
    }

private:
    CallerOutput(const ControlRequest& request, std::FILE* out, std::FILE* err)
        : mSink(request.sink), mOut(out), mErr(err), mPrinter(request.json, out, err) {}

    const android::sp<android::IBinder> mSink;
    std::FILE* const mOut;
    std::FILE* const mErr;
    Printer mPrinter;
    android::sp<android::IBinder::DeathRecipient> mRecipient;
};

class Holder {
public:
    Holder(const Options& options, std::shared_ptr<Inbox> inbox)
        : mInbox(std::move(inbox)),
          mQuiet(options.json, mNull, mNull),
          mTold(options.json, stdout, stderr),
          mSession(options, mTold, mInbox),
          mRunning(std::make_shared<RunningCommand>()) {}

    // Opens the radio and publishes the session; prints the outcome.
    Status start(const Command& on);
    // Serves until the session ends; the exit status.
    int serve();

private:
    // Runs one request; false when the session has ended.
    bool runRequest(const std::shared_ptr<ControlRequest>& request);
    Status attach(const ControlRequest& request, std::unique_ptr<CallerOutput> output);
    void detach();
    bool waitForCallerGone(const void* sink);

public:
    // Withdraws the session, tells an attached caller why, lets go of the radio.
    int end(int exitStatus, const std::string& why = "the session has ended");

private:
    std::FILE* const mNull = std::fopen("/dev/null", "w");
    const std::shared_ptr<Inbox> mInbox;
    Printer mQuiet;
    Printer mTold;
    Session mSession;
    const std::shared_ptr<RunningCommand> mRunning;
    android::sp<ControlService> mControl;
    // The caller that play or events attached, whose output the receiver shows.
    std::unique_ptr<CallerOutput> mWatcher;
    // When an attached play is told that no RDS has come, as a one-shot play is.
    std::optional<Inbox::Clock::time_point> mNoRdsNotice;
};

Status Holder::start(const Command& on) {
    if (android::defaultServiceManager()->checkService(android::String16(kSessionServiceName)) !=
        nullptr)
        return Status::failed("a session is on already; `fmradio off` ends it");
    if (Status status = mSession.start(); !status.isOk()) return status;
    // RDS on from the start, so that the session always has the station's
    // latest; a tune then starts it afresh.
    if (Status status = mSession.setRds(true); !status.isOk()) return status;
    // Without a frequency the session starts where the tuner is, so that a
    // play has a station to play.
    const uint32_t start = on.hasFrequency ? on.frequencyKHz : mSession.tunedFrequency();
    if (start != 0) {
        if (Status status = mSession.tune(start); !status.isOk()) return status;
    }
    mControl = new ControlService(mInbox, mRunning);
    const android::status_t published =
        android::defaultServiceManager()->addService(android::String16(kSessionServiceName), mControl);
    if (published != android::NO_ERROR) {
        return Status::failed(published == android::ALREADY_EXISTS
                                  ? "a session is on already; `fmradio off` ends it"
                                  : "cannot publish fmradio.session (error " +
                                        std::to_string(published) + ")");
    }
    const uint32_t kHz = mSession.settings().frequencyKHz;
    JsonObject json;
    json.str("type", "session").num("pid", getpid());
    kHz != 0 ? json.num("frequency_khz", kHz) : json.null("frequency_khz");
    mTold.result(json, "Session on (pid " + std::to_string(getpid()) + ")" +
                           (kHz != 0 ? ", tuned to " + formatFrequency(kHz) : std::string()) +
                           "; `fmradio off` ends it");
    mSession.tellLastingSettings();
    mSession.usePrinter(mQuiet);
    mSession.receiver().usePrinter(mQuiet);
    return Status::ok();
}

int Holder::serve() {
    // The service tells a client nothing when another takes the radio
    // (--force): the holder asks who its client is now and then, and ends
    // as the radio is no longer its own.
    auto nextCheck = Inbox::Clock::now() + kClientCheck;
    for (;;) {
        std::optional<Item> item =
            mSession.radio().next(std::min(mNoRdsNotice.value_or(nextCheck), nextCheck), true);
        if (!item && mNoRdsNotice && Inbox::Clock::now() >= *mNoRdsNotice) {
            mNoRdsNotice.reset();
            if (mWatcher != nullptr) tellIfNoRds(mSession, mWatcher->printer());
        }
        if (!item && Inbox::Clock::now() >= nextCheck) {
            nextCheck = Inbox::Clock::now() + kClientCheck;
            if (Status status = mSession.checkStillClient(); !status.isOk())
                return end(1, status.message);
        }
        if (!item) continue;
        switch (item->kind) {
            case Item::Kind::Interrupt:
                // A stop meant for a caller's command that has ended already.
                if (item->origin != nullptr) break;
                return end(0);
            case Item::Kind::ServiceDied: return end(1);
            case Item::Kind::Request:
                if (!runRequest(item->request)) return end(0);
                break;
            case Item::Kind::CallerGone:
                if (mWatcher != nullptr && mWatcher->sink().get() == item->origin) detach();
                break;
            default: break;
        }
    }
}

bool Holder::runRequest(const std::shared_ptr<ControlRequest>& request) {
    std::unique_ptr<CallerOutput> output = CallerOutput::open(*request);
    if (output == nullptr) {
        // No stream for its output (no memory): the caller at least ends.
        sendFinished(request->sink, 1);
        return true;
    }
    output->setRecipient(mControl);
    const Command& command = request->command;
    if (command.verb == Verb::Play || command.verb == Verb::Events) {
        if (Status status = attach(*request, std::move(output)); !status.isOk()) {
            if (!mSession.radio().binder()->isBinderAlive()) return false;
        }
        return interruptSignal() == 0;
    }

    mSession.usePrinter(output->printer());
    mRunning->set(request->sink.get());
    // The caller's --partial for its status or scan; the watcher's after it.
    const bool watcherPartial = mSession.receiver().showPartial(request->partial);
    Status status = command.verb == Verb::Off ? Status::ok() : mSession.run(command, false);
    mSession.receiver().showPartial(watcherPartial);
    mRunning->set(nullptr);
    mSession.usePrinter(mQuiet);
    if (command.verb == Verb::Off && status.isOk()) {
        output->printer().result(JsonObject().str("type", "off"), "Session ended; the radio closes");
    }
    if (!status.isOk()) output->printer().error(status.message);
    output->finish(status.exitCode());
    if (command.verb == Verb::Off) {
        (void)waitForCallerGone(request->sink.get());
        return false;
    }
    return interruptSignal() == 0 && mSession.radio().binder()->isBinderAlive();
}

Status Holder::attach(const ControlRequest& request, std::unique_ptr<CallerOutput> output) {
    // One fmradio watches at a time: a new one takes over.
    detach();
    const Command& command = request.command;
    mSession.usePrinter(output->printer());
    Receiver& receiver = mSession.receiver();
    receiver.showHex(request.hex);
    receiver.showPartial(request.partial);
    Status status;
    if (command.verb == Verb::Play) {
        status = startPlaying(mSession, command.hasFrequency, command.frequencyKHz,
                              "Ctrl-C stops; the session stays on");
    } else {
        receiver.usePrinter(output->printer());
        receiver.show(Receiver::Show::Everything);
        status = startEvents(mSession, command.hasFrequency, command.frequencyKHz);
    }
    mSession.usePrinter(mQuiet);
    if (!status.isOk()) {
        receiver.show(Receiver::Show::Nothing);
        receiver.usePrinter(mQuiet);
        output->printer().error(status.message);
        output->finish(status.exitCode());
        return status;
    }
    receiver.usePrinter(output->printer());
    if (command.verb == Verb::Play) {
        receiver.show(Receiver::Show::RdsChanges);
        receiver.showKnownRds();
        mNoRdsNotice = Inbox::Clock::now() + kNoRdsNotice;
    }
    mWatcher = std::move(output);
    return Status::ok();
}

void Holder::detach() {
    mNoRdsNotice.reset();
    if (mWatcher == nullptr) return;
    mSession.receiver().show(Receiver::Show::Nothing);
    mSession.receiver().usePrinter(mQuiet);
    mWatcher->finish(0);
    mWatcher.reset();
}

bool Holder::waitForCallerGone(const void* sink) {
    const auto deadline = Inbox::Clock::now() + kGoodbyeTime;
    return mInbox
        ->take([sink](const Item& i) { return i.kind == Item::Kind::CallerGone && i.origin == sink; },
               deadline)
        .has_value();
}

int Holder::end(int exitStatus, const std::string& why) {
    android::hostext::withdrawServices();
    if (mWatcher != nullptr) {
        mWatcher->printer().error(why);
        mWatcher->finish(1);
        // While the output lives: its end stops the watch on the caller.
        (void)waitForCallerGone(mWatcher->sink().get());
        mWatcher.reset();
    }
    mSession.finish();
    return exitStatus;
}

// The holder's standard streams once it is on: it has no terminal to write to.
void leaveTerminal() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    close(null);
}

[[noreturn]] void runHolder(const Options& options, int verdictFd) {
    setsid();
    signal(SIGHUP, SIG_IGN);
    auto inbox = std::make_shared<Inbox>();
    startInterrupts(inbox, options.json);
    Holder holder(options, inbox);
    Status status = holder.start(options.command);
    const unsigned char verdict = static_cast<unsigned char>(status.exitCode());
    if (!status.isOk()) {
        Printer(options.json, stdout, stderr).error(status.message);
        (void)holder.end(status.exitCode());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    leaveTerminal();
    (void)write(verdictFd, &verdict, 1);
    close(verdictFd);
    // _exit: binder threads may still run; nothing static may be destroyed
    // under them.
    _exit(status.isOk() ? holder.serve() : status.exitCode());
}

}  // namespace

int startHolder(const Options& options) {
    int verdict[2];
    if (pipe2(verdict, O_CLOEXEC) != 0) {
        std::perror("fmradio: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fmradio: fork");
        return 1;
    }
    if (child == 0) {
        close(verdict[0]);
        runHolder(options, verdict[1]);
    }
    close(verdict[1]);
    unsigned char status = 1;
    ssize_t n;
    do {
        n = read(verdict[0], &status, 1);
    } while (n < 0 && errno == EINTR);
    close(verdict[0]);
    // A holder that died before its verdict has said why on standard error.
    return n == 1 ? status : 1;
}

}  // namespace fmradio
