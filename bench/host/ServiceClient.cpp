/*
 * Builds the connection to the host in stages; a failure at any of them returns null, and the
 * destructor then undoes what the earlier stages set up. Requests and replies share one control
 * channel, so a request that is answered belongs in ask(): sent with tell(), its reply would stay
 * unread.
 */
#include "host/ServiceClient.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <cstdio>

#include "host/HostProtocol.h"
#include "host/ServiceHost.h"

namespace fmbench {

std::unique_ptr<ServiceClient> ServiceClient::start() {
    std::unique_ptr<ServiceClient> client(new ServiceClient);
    client->mHost = Child::spawn(kServiceRole);
    Message ready;
    // The host sends kHostReady after it has published the service, so the lookup below must come
    // after this read.
    if (client->mHost == nullptr || !receiveMessage(client->mHost->control(), &ready) ||
        ready.op != kHostReady) {
        std::fprintf(stderr, "bench: the service host did not start\n");
        return nullptr;
    }
    android::ProcessState::self()->startThreadPool();
    android::sp<android::IBinder> binder =
        android::defaultServiceManager()->getService(android::String16("fmradioservice"));
    client->mService = android::IFMRadioService::asInterface(binder);
    // A local binder would mean the service lives in this process and calls skip the transport.
    // The null test comes first and guards the use of binder.
    if (client->mService == nullptr || binder->localBinder() != nullptr) {
        std::fprintf(stderr, "bench: fmradioservice is not reachable in another process\n");
        return nullptr;
    }
    client->mListener = android::sp<BenchListener>(new BenchListener());
    client->mClient = android::sp<android::FMRadioClient>(new android::FMRadioClient());
    // The listener is in place before the service learns of the client, so no callback arrives
    // without one.
    client->mClient->setListener(client->mListener);
    client->mService->setFMRadioClient(client->mClient);
    // Read before the calls, because their events arrive on pool threads and may be counted before
    // the wait starts: from 2, the wait is for 5.
    const uint64_t events = client->mListener->events().count();
    if (!client->mService->powerOnChip() || !client->mService->openFMRadio() ||
        !client->mService->setFMFreq(kStationKHz) ||
        !client->mListener->events().waitFor(events + 3, std::chrono::milliseconds(2000))) {
        std::fprintf(stderr, "bench: the service did not open the radio\n");
        return nullptr;
    }
    return client;
}

ServiceClient::~ServiceClient() {
    // Null when start() failed before the lookup. Closing needs a live host, so the host goes
    // last.
    if (mService != nullptr) {
        mService->closeFMRadio();
    }
    mService.clear();
    mHost.reset();
}

bool ServiceClient::ask(uint32_t op, uint32_t count, Message* reply) {
    return exchange(mHost->control(), Message{op, count, 0, 0}, reply);
}

bool ServiceClient::tell(uint32_t op, uint32_t count) {
    return sendMessage(mHost->control(), Message{op, count, 0, 0});
}

}  // namespace fmbench
