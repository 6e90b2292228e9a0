#define LOG_TAG "fmradiod"

#include "fmradiod/Host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <cutils/properties_host.h>
#include <log/log.h>

#include "service/FMRadioService.h"

namespace fmradiod {
namespace {

const char kServiceName[] = "fmradioservice";

bool applyProperties(const HostOptions& options) {
    for (const PropertySource& source : options.properties) {
        if (source.kind == PropertySource::Kind::Assignment) {
            if (property_set_assignment(source.text.c_str()) != 0) {
                ALOGE("cannot set the property '%s': write it as KEY=VALUE", source.text.c_str());
                return false;
            }
            continue;
        }
        int badLine = 0;
        if (property_load_file(source.text.c_str(), &badLine) != 0) {
            if (errno == EINVAL) {
                ALOGE("%s, line %d: not a KEY=VALUE line", source.text.c_str(), badLine);
            } else {
                ALOGE("cannot read the properties of %s: %s", source.text.c_str(), std::strerror(errno));
            }
            return false;
        }
    }
    return true;
}

}  // namespace

int runHost(const HostOptions& options) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!applyProperties(options)) return 2;

    // FMRadioServiceInstantiate() does not report a failed registration (a
    // service that another live process publishes is not registered): ask
    // first, and afterwards.
    const android::String16 name(kServiceName);
    const android::sp<android::IServiceManager> serviceManager = android::defaultServiceManager();
    if (serviceManager->checkService(name) != nullptr) {
        ALOGE("%s is already served by another process", kServiceName);
        return 1;
    }
    // Serving first: the service is then published the moment it is added.
    android::ProcessState::self()->startThreadPool();
    android::FMRadioServiceInstantiate();
    if (serviceManager->checkService(name) == nullptr) {
        ALOGE("could not register %s", kServiceName);
        return 1;
    }
    ALOGI("serving %s", kServiceName);

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    ALOGI("stopping on %s", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // New clients are told at once that nobody serves the name; calls
    // already made run on until the process ends.
    android::ProcessState::self()->withdrawServices();
    std::fflush(nullptr);
    // Binder threads may be inside a call; ending here skips the static
    // destructors that would run under them.
    _exit(0);
}

}  // namespace fmradiod
