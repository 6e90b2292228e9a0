// fmradiod on the real /dev/radio0, and this test process as its client.
//
// The host publishes in this test process's socket directory (see
// SimulatedHost.h), so hosts of other test processes never meet it. The
// client's listener runs on this process's binder threads; the test thread
// waits on it for the events the service owes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Process.h"
#include "VividRds.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"

namespace vivid {

struct Event {
    int code = -1;
    int status = -1;  // 0 success, 1 failure
    int value = 0;
};

// Keeps every event and relayed RDS group, in order of arrival.
class Inbox : public android::FMRadioListener {
public:
    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;

    // The next event with `code` after those taken before; code -1 when none
    // came within the bound.
    Event next(int code, std::chrono::milliseconds bound = fmradio::test::kBound);
    std::vector<Group> groups() const;
    // Raw data that is neither a group nor the one-byte empty packet.
    int malformed() const;
    void clearGroups();

private:
    mutable std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<Event> mEvents;
    size_t mTaken = 0;
    std::vector<Group> mGroups;
    int mMalformed = 0;
};

// The host program the cases start: FM_VIVID_HOST where set (the 32-bit
// build's fmradiod_device, say), else this build's fmradiod.
std::string hostPath();

class RadioHost {
public:
    // Starts fmradiod and registers this process's client; null, with the
    // reason reported to the test, when it does not come up.
    static std::unique_ptr<RadioHost> start(const fmradio::test::TempDir& dir);
    ~RadioHost();

    android::IFMRadioService& radio() { return *mRadio; }
    Inbox& inbox() { return *mInbox; }
    fmradio::test::Process& process() { return *mProcess; }
    pid_t pid() const { return mProcess->pid(); }

    // Calls `operation`, which must be accepted, and returns the event it owes.
    template <typename Operation>
    Event run(Operation operation, int code) {
        if (!operation(*mRadio)) return {};
        return mInbox->next(code);
    }
    // Registers this process's client again, after another one was.
    void registerClient() { mRadio->setFMRadioClient(mClient); }
    // Powers on, opens and tunes to `kHz`; whether each succeeded.
    bool openAt(unsigned kHz);
    // Closes the radio and powers off; whether both succeeded.
    bool closeAll();

private:
    RadioHost() = default;

    std::unique_ptr<fmradio::test::Process> mProcess;
    android::sp<android::IFMRadioService> mRadio;
    android::sp<android::FMRadioClient> mClient;
    android::sp<Inbox> mInbox;
};

}  // namespace vivid
