/*
 * Runs the host as a child process and turns its service's callbacks into events a test can wait
 * for. RadioHost::start holds off the binder lookup until the child's log says it is serving, then
 * registers an Inbox as the client's listener. From there each operation goes out through the
 * binder interface and its outcome comes back through the Inbox, whose lock guards state shared by
 * the delivering and the waiting thread.
 */
#include "RadioHost.h"

#include <signal.h>

#include <cstdlib>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <gtest/gtest.h>

#include "SimulatedHost.h"

using namespace android;

namespace vivid {

void Inbox::notify(int event, int /*arg1*/, int status, int value) {
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back({event, status, value});
    mArrived.notify_all();
}

void Inbox::sendRdsInfo(const char* /*text*/, int /*length*/) {}

void Inbox::sendRdsRawData(const char* data, int length) {
    std::lock_guard<std::mutex> lock(mLock);
    // Eight bytes are four blocks, low byte first: 0x88, 0x80 gives 0x8088. The cast to uint8_t
    // keeps a negative char from sign-extending over the high byte.
    if (length == 8) {
        Group group{};
        for (int i = 0; i < 4; ++i) {
            group.blocks[i] = static_cast<uint16_t>(static_cast<uint8_t>(data[2 * i]) |
                                                    static_cast<uint8_t>(data[2 * i + 1]) << 8);
        }
        mGroups.push_back(group);
    } else if (length != 1) {
        ++mMalformed;
    }
}

Event Inbox::next(int code, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mLock);
    Event found;
    // Events passed over are gone for later calls too: with A then B queued, next(B) takes B and a
    // following next(A) finds only a newer A. On a timeout `found` keeps its defaults, so its
    // status of -1 fails a check for 0.
    mArrived.wait_for(lock, bound, [&] {
        for (; mTaken < mEvents.size(); ++mTaken) {
            if (mEvents[mTaken].code == code) {
                found = mEvents[mTaken++];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<Group> Inbox::groups() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mGroups;
}

int Inbox::malformed() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mMalformed;
}

void Inbox::clearGroups() {
    std::lock_guard<std::mutex> lock(mLock);
    mGroups.clear();
}

std::string hostPath() {
    const char* chosen = getenv("FM_VIVID_HOST");
    return chosen != nullptr && *chosen != '\0' ? chosen : FMRADIOD_PATH;
}

std::unique_ptr<RadioHost> RadioHost::start(const fmradio::test::TempDir& dir) {
    std::unique_ptr<RadioHost> host(new RadioHost());
    host->mProcess = fmradio::test::Process::start(
        {hostPath()}, {"BINDER_SOCKET_DIR=" + fmradio::test::socketDirectory(), "ANDROID_LOG_MIN=I"},
        dir.path() + "/fmradiod.out", dir.path() + "/fmradiod.err");
    if (host->mProcess == nullptr) {
        ADD_FAILURE() << "cannot start " << hostPath();
        return nullptr;
    }
    // A host that cannot start (a library it cannot load) ends at once.
    int status = 0;
    // The wait also ends when the child exits, so the log is searched once more to tell a host
    // that serves from one that died.
    if (!fmradio::test::waitUntil([&] {
            return host->mProcess->err().find("serving fmradioservice") != std::string::npos ||
                   host->mProcess->waitExit(&status, std::chrono::milliseconds(0));
        }) ||
        host->mProcess->err().find("serving fmradioservice") == std::string::npos) {
        ADD_FAILURE() << "fmradiod did not come up; its log:\n" << host->mProcess->err();
        return nullptr;
    }
    ProcessState::self()->startThreadPool();
    sp<IBinder> binder = defaultServiceManager()->getService(String16("fmradioservice"));
    host->mRadio = IFMRadioService::asInterface(binder);
    if (host->mRadio == nullptr) {
        ADD_FAILURE() << "fmradioservice not found";
        return nullptr;
    }
    host->mClient = new FMRadioClient();
    host->mInbox = new Inbox();
    // Set before the client is registered, so that no event reaches a client without a listener.
    host->mClient->setListener(host->mInbox);
    host->mRadio->setFMRadioClient(host->mClient);
    return host;
}

RadioHost::~RadioHost() {
    // Also runs for a host that start gave up on, where the process may be null.
    if (mProcess == nullptr) return;
    mProcess->signal(SIGTERM);
    int status = 0;
    mProcess->waitExit(&status);
}

bool RadioHost::openAt(unsigned kHz) {
    return run([](IFMRadioService& r) { return r.powerOnChip(); }, NOTIFY_POWER_ON_CHIP).status == 0 &&
           run([](IFMRadioService& r) { return r.openFMRadio(); }, NOTIFY_OPEN_FM_RADIO).status == 0 &&
           run([&](IFMRadioService& r) { return r.setFMFreq(kHz); }, NOTIFY_SET_FM_FREQ).status == 0;
}

bool RadioHost::closeAll() {
    // One call owes two events. They must be awaited in the order they arrive, since next drops
    // whatever it skips.
    return run([](IFMRadioService& r) { return r.closeFMRadio(); }, NOTIFY_CLOSE_FM_RADIO).status ==
               0 &&
           mInbox->next(NOTIFY_POWER_OFF_CHIP).status == 0;
}

}  // namespace vivid
