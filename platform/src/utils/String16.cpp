/*
 * Converts between 8-bit and 16-bit text one unit at a time, without decoding: each byte becomes
 * one char16_t, and on the way back units above 0x7f become '?'.
 */
#include <utils/String16.h>

#include <cstring>

namespace android {

String16::String16(const char* utf8) : String16(utf8, utf8 != nullptr ? strlen(utf8) : 0) {}

String16::String16(const char* utf8, size_t len) {
    mUnits.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        // Without the unsigned char step, a signed 0x80 would widen to 0xff80.
        mUnits.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf8[i])));
    }
}

String16::String16(const char16_t* units, size_t len) : mUnits(units, len) {}

String8::String8(const String16& s) {
    mText.reserve(s.size());
    const char16_t* units = s.c_str();
    for (size_t i = 0; i < s.size(); ++i) {
        mText.push_back(units[i] <= 0x7f ? static_cast<char>(units[i]) : '?');
    }
}

}  // namespace android
