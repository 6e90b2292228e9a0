// Fuzzes the property store's loader: the input is the text of a properties
// file, loaded with property_load_text() and, written to a memory file, with
// property_load_file().
//
// Both must agree (result, errno, bad line); a failure is EINVAL or EILSEQ
// with a bad line within the text (EILSEQ only on a line holding a NUL) and
// sets nothing, so a property set before keeps its value; a success loads
// again the same way.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <cutils/properties.h>
#include <cutils/properties_host.h>

#include "FuzzCheck.h"

namespace {

struct Load {
    int result;
    int error;
    int badLine;
};

Load loadText(const uint8_t* data, size_t size) {
    Load load{0, 0, 0};
    errno = 0;
    load.result = property_load_text(reinterpret_cast<const char*>(data), size, &load.badLine);
    load.error = load.result == 0 ? 0 : errno;
    return load;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    property_clear_all();
    FUZZ_CHECK(property_set("fuzz.sentinel", "kept") == 0, "the sentinel cannot be set");
    const Load text = loadText(data, size);
    FUZZ_CHECK(text.result == 0 || text.result == -1, "property_load_text returned %d", text.result);
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
    if (text.result != 0) {
        FUZZ_CHECK(text.error == EINVAL || text.error == EILSEQ, "errno %d", text.error);
        FUZZ_CHECK(text.badLine >= 1 && static_cast<size_t>(text.badLine) <= lines,
                   "bad line %d of %zu", text.badLine, lines);
        char value[PROPERTY_VALUE_MAX];
        property_get("fuzz.sentinel", value, "");
        FUZZ_CHECK(strcmp(value, "kept") == 0, "a failed load changed a property to '%s'", value);
    } else {
        const Load again = loadText(data, size);
        FUZZ_CHECK(again.result == 0, "a text that loaded once fails the second time");
    }

    const int fd = memfd_create("fuzz-properties", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create: %s", strerror(errno));
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size), "write: %s", strerror(errno));
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    property_clear_all();
    Load file{0, 0, 0};
    errno = 0;
    file.result = property_load_file(path, &file.badLine);
    file.error = file.result == 0 ? 0 : errno;
    close(fd);
    if (size <= PROPERTY_FILE_MAX) {
        FUZZ_CHECK(
            file.result == text.result && file.error == text.error && file.badLine == text.badLine,
            "the file loader (%d, errno %d, line %d) and the text loader (%d, errno %d, "
            "line %d) disagree",
            file.result, file.error, file.badLine, text.result, text.error, text.badLine);
    } else {
        FUZZ_CHECK(file.result == -1 && file.error == EFBIG, "a file over the bound was loaded");
    }
    return 0;
}
