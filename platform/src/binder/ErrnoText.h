// The text of an errno value, as strerror() gives it, without strerror()'s
// buffer that every thread shares: the transport reports errors from its
// binder threads.
#pragma once

#include <string.h>

#include <string>

namespace android {
namespace errno_text {

// strerror_r() is the GNU function (returns the text) or the XSI one (fills
// the buffer, returns 0 or an error), by the C library and its feature macros.
[[maybe_unused]] inline const char* pick(const char* gnu, const char* /*buffer*/) {
    return gnu;
}
[[maybe_unused]] inline const char* pick(int xsi, const char* buffer) {
    return xsi == 0 ? buffer : "Unknown error";
}

}  // namespace errno_text

inline std::string errnoText(int error) {
    char buffer[256];
    buffer[0] = '\0';
    return errno_text::pick(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace android
