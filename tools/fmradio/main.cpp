#include <unistd.h>

#include <cstdio>

#include "fmradio/App.h"

int main(int argc, char** argv) {
    const int status = fmradio::runFmradio(argc, argv);
    // The service's callbacks may still be running on binder threads: the
    // process ends without destroying anything they use.
    std::fflush(nullptr);
    _exit(status);
}
