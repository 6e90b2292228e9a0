#include "fmradio/Background.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "fmradio/Json.h"

namespace fmradio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the signal thread looks at the pending steps' deadlines.
constexpr long kTickNanoseconds = 100 * 1000 * 1000;

// How long a call or a write may still take once a signal came: most end
// well within it, and the command then stops as it does between calls.
constexpr std::chrono::milliseconds kGrace{300};

struct Step {
    std::string peer;
    std::chrono::seconds bound;
    Clock::time_point deadline;
    int signal = 0;  // the signal that cut the deadline short
};

// What the signal thread shares with the others. Never destroyed: the
// signal thread runs until the process has ended, also through exit().
struct Watch {
    std::mutex lock;  // guards steps and nextId
    std::map<uint64_t, Step> steps;
    uint64_t nextId = 0;
    std::atomic<int> signal{0};
    // Set once, before the signal thread starts.
    bool json = false;
    std::shared_ptr<Inbox> inbox;  // where signals go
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
    inbox.pushWhenRoom(std::move(item), kMaxQueuedLines);
}

// How long the last words may take: an output that does not take them
// within it is blocked, and the process ends without them.
constexpr std::chrono::milliseconds kLastWordsTime{100};

// Ends the process from the signal thread, while another thread is inside a
// call or a write. Never through stdio: a blocked write holds its stream's
// lock.
[[noreturn]] void endNow(int status, const std::string& message) {
    const std::string err = "fmradio: " + message + "\n";
    const std::string out =
        watch().json ? JsonObject().str("type", "error").str("message", message).text() + "\n" : "";
    auto said = std::make_shared<std::atomic<bool>>(false);
    std::thread([said, err, out] {
        (void)!write(STDERR_FILENO, err.data(), err.size());
        if (!out.empty()) (void)!write(STDOUT_FILENO, out.data(), out.size());
        *said = true;
    }).detach();
    const auto deadline = Clock::now() + kLastWordsTime;
    while (!*said && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // What _exit() does, without a sanitizer's _exit(), which flushes stdio
    // first and so waits for the stream that the blocked write holds.
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

bool isSignal(const Item& item) {
    return item.kind == Item::Kind::Interrupt && item.origin == nullptr;
}

void onSignal(int signal) {
    Watch& w = watch();
    w.signal = signal;
    // Under the lock: a step about to start sees either the signal or the item.
    std::lock_guard<std::mutex> lock(w.lock);
    for (auto& [id, step] : w.steps) {
        step.signal = signal;
        step.deadline = std::min(step.deadline, Clock::now() + kGrace);
    }
    Item item;
    item.kind = Item::Kind::Interrupt;
    item.value = signal;
    w.inbox->push(std::move(item));
}

void checkDeadline() {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.lock);
    const auto now = Clock::now();
    for (const auto& [id, step] : w.steps) {
        if (now < step.deadline) continue;
        if (step.signal != 0) endNow(128 + step.signal, "interrupted");
        endNow(1,
               "no answer from " + step.peer + " within " + std::to_string(step.bound.count()) + " s");
    }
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

int interruptSignal() {
    return watch().signal;
}

void carryOnAfterInterrupt() {
    watch().signal = 0;
}

PendingStep::PendingStep(std::string peer, std::chrono::seconds bound)
    : mId([&] {
          Watch& w = watch();
          std::lock_guard<std::mutex> lock(w.lock);
          const auto now = Clock::now();
          Step step{std::move(peer), bound, bound.count() > 0 ? now + bound : Clock::time_point::max()};
          // A signal that came before, whether or not its item has been
          // taken, would otherwise wait for the step's end.
          int signal = w.signal;
          if (signal == 0 && w.inbox != nullptr) {
              if (std::optional<Item> item = w.inbox->peek(isSignal)) signal = item->value;
          }
          if (signal != 0) {
              step.signal = signal;
              step.deadline = std::min(step.deadline, now + kGrace);
          }
          w.steps.emplace(w.nextId, std::move(step));
          return w.nextId++;
      }()) {}

PendingStep::~PendingStep() {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.lock);
    w.steps.erase(mId);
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
                inbox->pushWhenRoom(std::move(key), kMaxQueuedKeys);
            }
        });
        pushEnd(*inbox);
    }).detach();
}

}  // namespace fmradio
