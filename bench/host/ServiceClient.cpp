#include "host/ServiceClient.h"

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

#include <cstdio>

#include "host/HostProtocol.h"
#include "host/ServiceHost.h"

namespace fmbench {

std::unique_ptr<ServiceClient> ServiceClient::start() {
    std::unique_ptr<ServiceClient> client(new ServiceClient);
    client->host_ = Child::spawn(kServiceRole);
    Message ready;
    if (client->host_ == nullptr || !receiveMessage(client->host_->control(), &ready) ||
        ready.op != kHostReady) {
        std::fprintf(stderr, "bench: the service host did not start\n");
        return nullptr;
    }
    android::ProcessState::self()->startThreadPool();
    android::sp<android::IBinder> binder =
        android::defaultServiceManager()->getService(android::String16("fmradioservice"));
    client->service_ = android::IFMRadioService::asInterface(binder);
    if (client->service_ == nullptr || binder->localBinder() != nullptr) {
        std::fprintf(stderr, "bench: fmradioservice is not reachable in another process\n");
        return nullptr;
    }
    client->listener_ = android::sp<BenchListener>(new BenchListener());
    client->client_ = android::sp<android::FMRadioClient>(new android::FMRadioClient());
    client->client_->setListener(client->listener_);
    client->service_->setFMRadioClient(client->client_);
    const uint64_t events = client->listener_->events().count();
    if (!client->service_->powerOnChip() || !client->service_->openFMRadio() ||
        !client->service_->setFMFreq(kStationKHz) ||
        !client->listener_->events().waitFor(events + 3, std::chrono::milliseconds(2000))) {
        std::fprintf(stderr, "bench: the service did not open the radio\n");
        return nullptr;
    }
    return client;
}

ServiceClient::~ServiceClient() {
    if (service_ != nullptr) {
        service_->closeFMRadio();
    }
    service_.clear();
    host_.reset();
}

bool ServiceClient::ask(uint32_t op, uint32_t count, Message* reply) {
    return exchange(host_->control(), Message{op, count, 0, 0}, reply);
}

bool ServiceClient::tell(uint32_t op, uint32_t count) {
    return sendMessage(host_->control(), Message{op, count, 0, 0});
}

}  // namespace fmbench
