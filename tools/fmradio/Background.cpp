#include "fmradio/Background.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "fmradio/Json.h"

namespace fmradio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the signal thread looks at the pending call's bound.
constexpr long kTickNanoseconds = 100 * 1000 * 1000;

struct Call {
    std::string peer;
    std::chrono::seconds bound;
    Clock::time_point deadline;
};

// The one lock guards the pending call.
std::mutex gCallLock;
std::optional<Call> gCall;
bool gJson = false;
std::atomic<int> gSignal{0};
// Where signals go while no call is pending; set once, before any thread.
std::shared_ptr<Inbox> gInbox;

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void pushLine(Inbox& inbox, std::string text) {
    Item item;
    item.kind = Item::Kind::Line;
    item.text = std::move(text);
    inbox.push(std::move(item));
}

// Ends the process from the signal thread; the main thread is inside a call.
[[noreturn]] void endNow(int status, const std::string& message) {
    std::fprintf(stderr, "fmradio: %s\n", message.c_str());
    if (gJson) {
        std::fprintf(stdout, "%s\n",
                     JsonObject().str("type", "error").str("message", message).text().c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool isSignal(const Item& item) { return item.kind == Item::Kind::Interrupt && item.origin == nullptr; }

void onSignal(int signal) {
    gSignal = signal;
    // Under the lock: a call about to start sees either the pending call's
    // end or the item.
    std::lock_guard<std::mutex> lock(gCallLock);
    if (gCall) endNow(128 + signal, "interrupted");
    Item item;
    item.kind = Item::Kind::Interrupt;
    item.value = signal;
    gInbox->push(std::move(item));
}

void checkDeadline() {
    std::lock_guard<std::mutex> lock(gCallLock);
    if (gCall && Clock::now() >= gCall->deadline) {
        endNow(1, "no answer from " + gCall->peer + " within " +
                      std::to_string(gCall->bound.count()) + " s");
    }
}

}  // namespace

void startInterrupts(std::shared_ptr<Inbox> inbox, bool json) {
    gJson = json;
    gInbox = std::move(inbox);
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        const timespec tick{0, kTickNanoseconds};
        for (;;) {
            const int signal = sigtimedwait(&set, nullptr, &tick);
            if (signal > 0) {
                onSignal(signal);
            } else {
                checkDeadline();
            }
        }
    }).detach();
}

bool interruptRequested() { return gSignal != 0; }

PendingCall::PendingCall(std::string peer, std::chrono::seconds bound) {
    std::lock_guard<std::mutex> lock(gCallLock);
    // A signal that came just before and that nobody has taken yet would
    // otherwise wait for the call's end.
    if (gInbox != nullptr) {
        if (std::optional<Item> signal = gInbox->peek(isSignal)) endNow(128 + signal->value, "interrupted");
    }
    gCall = Call{std::move(peer), bound, Clock::now() + bound};
}

PendingCall::~PendingCall() {
    std::lock_guard<std::mutex> lock(gCallLock);
    gCall.reset();
}

void startReadingLines(std::shared_ptr<Inbox> inbox, int fd) {
    std::thread([inbox = std::move(inbox), fd] {
        std::string line;
        char buffer[512];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    pushLine(*inbox, std::move(line));
                    line.clear();
                } else if (line.size() < kMaxLineLength) {
                    line += buffer[i];
                }
            }
        }
        if (!line.empty()) pushLine(*inbox, std::move(line));
        Item end;
        end.kind = Item::Kind::EndOfInput;
        inbox->push(std::move(end));
    }).detach();
}

}  // namespace fmradio
