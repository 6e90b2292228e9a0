// ServiceClient: the application side of the cross-process figures, in the
// benchmark's own process.
//
// start() spawns a service host (ServiceHost.h), looks "fmradioservice" up
// through the service manager, which gives a BpFMRadioService over the
// socket transport, starts this process's binder thread pool (callbacks run
// on it), registers an FMRadioClient whose listener is a BenchListener, and
// powers on and opens the radio, tuned to the host's station. The
// destructor closes the radio and ends the host.
//
// Binder state lives for the whole process, so a process makes its
// ServiceClients one after the other, never at the same time.
#pragma once

#include <memory>

#include "client/FMRadioClient.h"
#include "common/Children.h"
#include "common/Control.h"
#include "host/BenchListener.h"
#include "interfaces/IFMRadioService.h"

namespace fmbench {

class ServiceClient {
public:
    // Null when the host could not be started or reached (reason printed).
    static std::unique_ptr<ServiceClient> start();
    ~ServiceClient();

    android::IFMRadioService& service() { return *mService; }
    BenchListener& listener() { return *mListener; }
    Child& host() { return *mHost; }

    // One request to the host (HostProtocol.h) and its reply.
    bool ask(uint32_t op, uint32_t count, Message* reply);
    // Sends a request the host does not answer.
    bool tell(uint32_t op, uint32_t count);

private:
    ServiceClient() = default;

    std::unique_ptr<Child> mHost;
    android::sp<android::IFMRadioService> mService;
    android::sp<android::FMRadioClient> mClient;
    android::sp<BenchListener> mListener;
};

}  // namespace fmbench
