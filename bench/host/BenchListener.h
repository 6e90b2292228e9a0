// BenchListener: the application's listener in the benchmark's client
// process. It counts the events (notify), the RDS groups (raw data of 8
// bytes) and among them the marker groups (PI kMarkerPi, HostProtocol.h) it
// is handed and stamps the time of the latest of each, on the binder thread
// that delivers them, for the benchmark thread to wait on. A marker is
// counted as a group before it is counted as a marker.
#pragma once

#include "client/FMRadioListener.h"
#include "common/Arrivals.h"

namespace fmbench {

class BenchListener : public android::FMRadioListener {
public:
    void notify(int event, int arg1, int status, int value) override;
    void sendRdsInfo(const char* text, int length) override;
    void sendRdsRawData(const char* data, int length) override;

    Arrivals& events() { return mEvents; }
    Arrivals& groups() { return mGroups; }
    Arrivals& markers() { return mMarkers; }

private:
    Arrivals mEvents;
    Arrivals mGroups;
    Arrivals mMarkers;
};

}  // namespace fmbench
