// The service manager's transaction codes and interface, as Android 10's
// libbinder and servicemanager speak them over the kernel driver:
//   GET/CHECK  token, String16 name           -> binder (null: none)
//   ADD        token, String16 name, binder, int32 allowIsolated,
//              int32 dumpsysPriority           -> int32 0, or a failed reply
//   LIST       token, int32 index, int32 dumpsysPriority
//                                              -> String16 name, or a failed
//                                                 reply past the last
#pragma once

#include <binder/IBinder.h>

namespace android {

enum ServiceManagerCode : uint32_t {
    GET_SERVICE_TRANSACTION = IBinder::FIRST_CALL_TRANSACTION,
    CHECK_SERVICE_TRANSACTION,
    ADD_SERVICE_TRANSACTION,
    LIST_SERVICES_TRANSACTION,
};

}  // namespace android
