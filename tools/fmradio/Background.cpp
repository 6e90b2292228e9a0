#include "fmradio/Background.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace fmradio {
namespace {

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

}  // namespace

void startInterrupts(std::shared_ptr<Inbox> inbox) {
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([inbox = std::move(inbox), set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            Item item;
            item.kind = Item::Kind::Interrupt;
            inbox->push(std::move(item));
        }
    }).detach();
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
