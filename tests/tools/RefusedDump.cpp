// Preloaded into fmradiod by the tests (LD_PRELOAD): the host refuses every
// dump, as it does while its dump slot is busy. The binder relay makes a
// file for each dump with memfd_create(), the host's only use of it; here
// that fails, and the relay refuses the dump.
#include <cerrno>

extern "C" int memfd_create(const char* /*name*/, unsigned int /*flags*/) {
    errno = ENOMEM;
    return -1;
}
