// Which binder driver this process runs on, and what only the kernel's offers.
//
// Our own header, beyond Android 10's libbinder: the choice is made once, at
// the first ProcessState::self() (defaultServiceManager() makes it too), from
// the environment:
//   BINDER_DRIVER=kernel  the kernel's binder driver; where its device does
//                         not open, the process logs why and exits (status 1)
//   BINDER_DRIVER=socket  binder over Unix sockets (platform/README.md)
//   unset                 the kernel's where its device exists and opens,
//                         else the sockets
//   BINDER_DEVICE         the kernel driver's device node, default /dev/binder
// Any other value of BINDER_DRIVER is refused the same way as a kernel
// driver that does not open.
#pragma once

#include <string>

#include <binder/Binder.h>

namespace android {

enum class BinderDriver { kSocket, kKernel };

BinderDriver binderDriver();
// For logs and status lines: "kernel /dev/binder" or "socket DIR".
std::string binderDriverDescription();

// Kernel driver only: makes `manager` the device's context manager (the
// object every process reaches as handle 0), accepting descriptors.
// INVALID_OPERATION on the socket transport; -EBUSY where another process
// already is the context manager; the ioctl's error otherwise.
[[nodiscard]] status_t becomeContextManager(const sp<BBinder>& manager);

}  // namespace android
