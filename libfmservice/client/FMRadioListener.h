// FMRadioListener: what application code implements to receive the service's
// callbacks from an FMRadioClient. Each is called on the thread that delivers
// the callback, before the callback returns; pointers are valid only until
// the call returns, so a listener that keeps data copies it.
#pragma once

#include <utils/RefBase.h>

#include "interfaces/Export.h"

namespace android {

class FM_EXPORT FMRadioListener : virtual public RefBase {
public:
    virtual void notify(int event, int arg1, int status, int value) = 0;
    virtual void sendRdsInfo(const char* text, int length) = 0;
    virtual void sendRdsRawData(const char* data, int length) = 0;

protected:
    ~FMRadioListener() override;
};

}  // namespace android
