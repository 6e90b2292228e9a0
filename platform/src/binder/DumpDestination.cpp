/*
 * Writes a dump to a caller's fd piece by piece without waiting for its reader. check() comes
 * first, since the kind it records decides how writeFrom() writes. The caller advances its offset
 * by each returned count, and the destructor undoes a mode change made on a terminal.
 */
#include "DumpDestination.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace android {

namespace {

// What one write copies at most where the bytes pass through a buffer.
constexpr size_t kChunk = 4096;

}  // namespace

DumpDestination::~DumpDestination() {
    // An open file that was already non-blocking keeps that mode.
    if (!mMadeNonBlocking) return;
    const int flags = fcntl(mFd, F_GETFL);
    if (flags >= 0) (void)fcntl(mFd, F_SETFL, flags & ~O_NONBLOCK);
}

int DumpDestination::check() {
    const int flags = fcntl(mFd, F_GETFL);
    if (flags < 0) return errno;
    // The access mode is a field of its own, not a single flag, so it is masked before comparing.
    if ((flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
    struct stat st {};
    if (fstat(mFd, &st) != 0) return errno;
    if (S_ISFIFO(st.st_mode)) {
        mKind = Kind::kPipe;
    } else if (S_ISSOCK(st.st_mode)) {
        mKind = Kind::kSocket;
    } else if (S_ISREG(st.st_mode)) {
        mKind = Kind::kFile;
    } else if (S_ISCHR(st.st_mode) && isatty(mFd) == 1) {
        mKind = Kind::kTerminal;
    } else {
        return EINVAL;
    }
    return 0;
}

ssize_t DumpDestination::writeFrom(int from, off_t offset, size_t size) {
    if (mKind == Kind::kPipe) {
        // splice() advances this copy, not the caller's offset.
        loff_t at = offset;
        return splice(from, &at, mFd, nullptr, size, SPLICE_F_NONBLOCK);
    }
    if (mKind == Kind::kTerminal && !mNonBlocking) {
        const int flags = fcntl(mFd, F_GETFL);
        if (flags < 0) return -1;
        if ((flags & O_NONBLOCK) == 0) {
            if (fcntl(mFd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
            mMadeNonBlocking = true;
        }
        mNonBlocking = true;
    }
    char buffer[kChunk];
    // At most one chunk per call: 10000 bytes take at least three calls, of 4096, 4096 and 1808.
    const ssize_t got = pread(from, buffer, size < kChunk ? size : kChunk, offset);
    if (got <= 0) return got;
    const size_t length = static_cast<size_t>(got);
    return mKind == Kind::kSocket ? send(mFd, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(mFd, buffer, length);
}

}  // namespace android
