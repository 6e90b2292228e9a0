// String16: an immutable-by-value UTF-16 string, as binder names and interface
// descriptors are. Built from 8-bit text (each byte widened; the system's own
// names are ASCII). Copies share nothing; comparison is by length and code units.
#pragma once

#include <cstddef>
#include <string>

namespace android {

class String16 {
public:
    String16() = default;
    explicit String16(const char* utf8);
    String16(const char* utf8, size_t len);
    String16(const char16_t* units, size_t len);

    size_t size() const { return mUnits.size(); }
    // Zero-terminated code units.
    const char16_t* c_str() const { return mUnits.c_str(); }
    const char16_t* string() const { return mUnits.c_str(); }

    bool operator==(const String16& o) const { return mUnits == o.mUnits; }
    bool operator!=(const String16& o) const { return mUnits != o.mUnits; }
    bool operator<(const String16& o) const { return mUnits < o.mUnits; }

private:
    std::u16string mUnits;
};

// String8: the 8-bit form, for logging and file names. Code units above 0x7f
// are written as '?', since nothing the system names lies outside ASCII.
class String8 {
public:
    String8() = default;
    explicit String8(const char* text) : mText(text ? text : "") {}
    explicit String8(const String16& s);

    size_t size() const { return mText.size(); }
    const char* c_str() const { return mText.c_str(); }
    const char* string() const { return mText.c_str(); }
    bool operator==(const String8& o) const { return mText == o.mText; }

private:
    std::string mText;
};

}  // namespace android
