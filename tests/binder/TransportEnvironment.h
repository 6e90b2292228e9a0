// The transport tests' process set-up: a socket directory of its own
// (BINDER_SOCKET_DIR, inherited by every peer it starts, removed at the end)
// and a running binder thread pool of kTestPoolMax threads.
#pragma once

#include <cstddef>
#include <string>

namespace android {

constexpr size_t kTestPoolMax = 4;

const std::string& testSocketDir();

}  // namespace android
