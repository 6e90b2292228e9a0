#include "fmradio/Background.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "fmradio/Json.h"

namespace fmradio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the signal thread looks at the pending call's bound.
constexpr long kTickNanoseconds = 100 * 1000 * 1000;

// How long a call may still take once a signal came: most calls end well
// within it, and the command then stops as it does between calls.
constexpr std::chrono::milliseconds kGrace{300};

struct Call {
    std::string peer;
    std::chrono::seconds bound;
    Clock::time_point deadline;
    int signal = 0;  // the signal that cut the deadline short
};

// What the signal thread shares with the others. Never destroyed: the
// signal thread runs until the process has ended, also through exit().
struct Watch {
    std::mutex lock;  // guards call
    std::optional<Call> call;
    std::atomic<int> signal{0};
    // Set once, before the signal thread starts.
    bool json = false;
    std::shared_ptr<Inbox> inbox;  // where signals go while no call is pending
};

Watch& watch() {
    static Watch* const w = new Watch;
    return *w;
}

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
    if (watch().json) {
        std::fprintf(stdout, "%s\n",
                     JsonObject().str("type", "error").str("message", message).text().c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool isSignal(const Item& item) { return item.kind == Item::Kind::Interrupt && item.origin == nullptr; }

void onSignal(int signal) {
    Watch& w = watch();
    w.signal = signal;
    // Under the lock: a call about to start sees either the pending call's
    // end or the item.
    std::lock_guard<std::mutex> lock(w.lock);
    if (w.call) {
        w.call->signal = signal;
        w.call->deadline = std::min(w.call->deadline, Clock::now() + kGrace);
    }
    Item item;
    item.kind = Item::Kind::Interrupt;
    item.value = signal;
    w.inbox->push(std::move(item));
}

void checkDeadline() {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.lock);
    if (!w.call || Clock::now() < w.call->deadline) return;
    if (w.call->signal != 0) endNow(128 + w.call->signal, "interrupted");
    endNow(1, "no answer from " + w.call->peer + " within " + std::to_string(w.call->bound.count()) + " s");
}

}  // namespace

void startInterrupts(std::shared_ptr<Inbox> inbox, bool json) {
    watch().json = json;
    watch().inbox = std::move(inbox);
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

bool interruptRequested() { return watch().signal != 0; }

PendingCall::PendingCall(std::string peer, std::chrono::seconds bound) {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.lock);
    w.call = Call{std::move(peer), bound, Clock::now() + bound};
    // A signal that came just before and that nobody has taken yet would
    // otherwise wait for the call's end.
    if (w.inbox != nullptr) {
        if (std::optional<Item> signal = w.inbox->peek(isSignal)) {
            w.call->signal = signal->value;
            w.call->deadline = Clock::now() + kGrace;
        }
    }
}

PendingCall::~PendingCall() {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.lock);
    w.call.reset();
}

namespace {

void pushEnd(Inbox& inbox) {
    Item end;
    end.kind = Item::Kind::EndOfInput;
    inbox.push(std::move(end));
}

// Reads `fd` to its end, handing over each piece as it comes.
void readToEnd(int fd, const std::function<void(const char*, size_t)>& take) {
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        take(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

void startReadingLines(std::shared_ptr<Inbox> inbox, int fd) {
    std::thread([inbox = std::move(inbox), fd] {
        std::string line;
        readToEnd(fd, [&](const char* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                if (bytes[i] == '\n') {
                    pushLine(*inbox, std::move(line));
                    line.clear();
                } else if (line.size() < kMaxLineLength) {
                    line += bytes[i];
                }
            }
        });
        if (!line.empty()) pushLine(*inbox, std::move(line));
        pushEnd(*inbox);
    }).detach();
}

void startReadingKeys(std::shared_ptr<Inbox> inbox, int fd) {
    std::thread([inbox = std::move(inbox), fd] {
        readToEnd(fd, [&](const char* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                Item key;
                key.kind = Item::Kind::Key;
                key.value = static_cast<unsigned char>(bytes[i]);
                inbox->push(std::move(key));
            }
        });
        pushEnd(*inbox);
    }).detach();
}

}  // namespace fmradio
