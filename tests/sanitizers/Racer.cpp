// A deliberate data race, for the thread-sanitizer build only: two
// android::Thread objects each add one to the same counter without a lock.
// Their threadLoop() runs under libutils' thread entry, so the report shows
// that neither the suppressions for libutils nor what the platform tells the
// sanitizer about libutils' reference counts hide a race in our code.
//
// Both threads meet before they add, through a relaxed atomic, which orders
// nothing for the sanitizer: neither thread can end (and be joined into the
// other's history) before the other has started, so nothing orders the two
// increments and the race is reported on every run.
#include <utils/Thread.h>

#include <atomic>
#include <cstdio>

namespace {

struct Shared {
    std::atomic<int> arrived{0};
    int counter = 0;
};

class Racer : public android::Thread {
public:
    explicit Racer(Shared* shared) : Thread(false), mShared(shared) {}

private:
    bool threadLoop() override {
        mShared->arrived.fetch_add(1, std::memory_order_relaxed);
        while (mShared->arrived.load(std::memory_order_relaxed) < 2) {
        }
        ++mShared->counter;
        return false;
    }

    Shared* const mShared;
};

}  // namespace

int main() {
    Shared shared;
    android::sp<Racer> first = new Racer(&shared);
    android::sp<Racer> second = new Racer(&shared);
    first->run("racer-1");
    second->run("racer-2");
    first->join();
    second->join();
    printf("counter %d\n", shared.counter);
    return 0;
}
