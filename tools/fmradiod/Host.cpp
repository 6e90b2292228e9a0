#define LOG_TAG "fmradiod"

#include "fmradiod/Host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include <binder/BinderDriver.h>
#include <binder/HostExtensions.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <cutils/properties.h>
#include <cutils/properties_host.h>
#include <log/log.h>

#include "fmradiod/Escape.h"
#include "service/FMRadioService.h"

namespace fmradiod {
namespace {

const char kServiceName[] = "fmradioservice";
// The tuner's device, which the service opens at each power-on.
const char kRadioDevice[] = "/dev/radio0";
const char kSeekThreshold[] = "fm.rx.seek.rssi";

// Why a properties file could not be read, from property_load_file()'s errno.
std::string readFailure(int err) {
    switch (err) {
        case ENOTSUP: return "not a regular file";
        case EFBIG: return "larger than " + std::to_string(PROPERTY_FILE_MAX / 1024) + " KiB";
        default: return std::strerror(err);
    }
}

bool applyProperties(const HostOptions& options) {
    for (const PropertySource& source : options.properties) {
        if (source.kind == PropertySource::Kind::Assignment) {
            if (property_set_assignment(source.text.c_str()) != 0) {
                ALOGE("cannot set the property '%s': write it as KEY=VALUE",
                      escaped(source.text).c_str());
                return false;
            }
            continue;
        }
        int badLine = 0;
        if (property_load_file(source.text.c_str(), &badLine) != 0) {
            const std::string path = escaped(source.text);
            if (errno == EINVAL || errno == EILSEQ) {
                ALOGE("%s, line %d: %s", path.c_str(), badLine,
                      errno == EINVAL ? "not a KEY=VALUE line" : "holds a NUL byte");
            } else {
                ALOGE("cannot read the properties of %s: %s", path.c_str(), readFailure(errno).c_str());
            }
            return false;
        }
    }
    return true;
}

// The service reads its seek threshold with atoi() and takes what is not
// above 0 as 0: a value the service would misread is refused here instead.
bool checkSeekThreshold() {
    char value[PROPERTY_VALUE_MAX];
    if (property_get(kSeekThreshold, value, "") == 0) return true;
    errno = 0;
    char* end = nullptr;
    const long threshold = std::strtol(value, &end, 10);
    const bool digits = std::isdigit(static_cast<unsigned char>(value[0])) != 0;
    if (!digits || *end != '\0' || errno != 0 || threshold <= 0 || threshold > INT_MAX) {
        ALOGE("%s=%s: the seek threshold must be a whole number from 1 to %d", kSeekThreshold,
              escaped(value).c_str(), INT_MAX);
        return false;
    }
    return true;
}

// A host without a tuner serves all the same (a driver may be loaded
// later), but says so at once rather than at the first power-on. The probe
// opens the device as the service does (a simulated tuner answers it too)
// and closes it at once.
void checkRadioDevice() {
    const int fd = open(kRadioDevice, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO) {
        ALOGW(
            "there is no radio device at %s: serving anyway, each power-on opens it afresh "
            "(load a tuner's driver, such as vivid, or run fmradiod --simulate STATIONS)",
            kRadioDevice);
    } else {
        ALOGW("cannot open the radio device %s: %s: serving anyway, each power-on tries again",
              kRadioDevice, strerror(errno));
    }
}

}  // namespace

int runHost(const HostOptions& options) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A client that closes its end of a dump's pipe must not end the host.
    signal(SIGPIPE, SIG_IGN);

    if (!applyProperties(options) || !checkSeekThreshold()) return 2;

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
    checkRadioDevice();
    ALOGI("serving %s over binder: %s", kServiceName, android::binderDriverDescription().c_str());

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    ALOGI("stopping on %s", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // New clients are told at once that nobody serves the name; calls
    // already made run on until the process ends.
    android::hostext::withdrawServices();
    std::fflush(nullptr);
    // Binder threads may be inside a call; ending here skips the static
    // destructors that would run under them.
    _exit(0);
}

}  // namespace fmradiod
