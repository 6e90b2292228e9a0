// A client of the library that ends while the service streams RDS into it:
// it registers, tunes to the station its argument names, switches RDS on,
// waits for the first groups, prints "streaming" and returns from main
// without closing anything, so that callbacks keep arriving on its binder
// threads while the process exits.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"

namespace {

using namespace android;

class GroupCounter : public FMRadioListener {
public:
    void notify(int, int, int, int) override {}
    void sendRdsInfo(const char*, int) override {}
    void sendRdsRawData(const char*, int length) override {
        if (length != 8) return;
        std::lock_guard<std::mutex> lock(mLock);
        ++mGroups;
        mArrived.notify_all();
    }
    bool waitFor(int groups) {
        std::unique_lock<std::mutex> lock(mLock);
        return mArrived.wait_for(lock, std::chrono::seconds(30), [&] { return mGroups >= groups; });
    }

private:
    std::mutex mLock;
    std::condition_variable mArrived;
    int mGroups = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: streamed_client KHZ\n");
        return 2;
    }
    ProcessState::self()->startThreadPool();
    sp<IBinder> binder = defaultServiceManager()->getService(String16("fmradioservice"));
    sp<IFMRadioService> service = IFMRadioService::asInterface(binder);
    if (service == nullptr) return 1;
    sp<GroupCounter> counter = new GroupCounter();
    sp<FMRadioClient> client = new FMRadioClient();
    client->setListener(counter);
    service->setFMRadioClient(client);
    if (!service->powerOnChip() || !service->openFMRadio() || !service->setFMFreq(std::atoi(argv[1])) ||
        !service->enableRds() || !counter->waitFor(20)) {
        return 1;
    }
    std::puts("streaming");
    std::fflush(stdout);
    return 0;
}
