// DumpDestination: the fd a dump's caller sent, written with the rights that
// fd carries and no others, and never blocking on it.
//
// Nothing is opened again: a reopen through /proc would be made with this
// process's identity and rights, not the caller's. So an fd that is not open
// for writing (O_RDONLY, O_PATH) is refused, and only the kinds of file a
// dump is meant for are written: a pipe or FIFO, a socket, a terminal, a
// regular file (not a disk, nor any other device). Each is written through
// the caller's own fd without waiting on it:
// - a pipe or FIFO by splice() from the dump's file with SPLICE_F_NONBLOCK,
//   which fails with EAGAIN where the pipe is full, decided under the pipe's
//   own lock, so that no other writer of the pipe can make it block;
// - a socket by send() with MSG_DONTWAIT (and MSG_NOSIGNAL);
// - a regular file by write(), which does not wait for a reader;
// - a terminal by write() on the caller's open file, made O_NONBLOCK at the
//   copy's first write and given back its blocking mode when the copy ends (a terminal has no
//   per-call way not to block; the flag is shared with the caller's other
//   holders of that open file, which see it only while the copy runs).
//
// Not thread-safe: one dump's thread uses one destination.
#pragma once

#include <sys/types.h>

namespace android {

class DumpDestination {
public:
    explicit DumpDestination(int fd) : mFd(fd) {}
    ~DumpDestination();
    DumpDestination(const DumpDestination&) = delete;
    DumpDestination& operator=(const DumpDestination&) = delete;

    // 0, or why the fd is refused: EBADF where it is not open for writing,
    // EINVAL where it is no pipe, FIFO, socket, terminal or regular file
    // (or fstat's errno).
    [[nodiscard]] int check();

    // Writes what `from` holds at `offset`, up to `size` bytes, without
    // blocking: the number written, or -1 with errno (EAGAIN: no room now;
    // EPIPE: no reader, with SIGPIPE raised in this thread).
    ssize_t writeFrom(int from, off_t offset, size_t size);

    // The fd to poll for room.
    int fd() const { return mFd; }

private:
    enum class Kind { kPipe, kSocket, kFile, kTerminal };

    const int mFd;
    Kind mKind = Kind::kFile;
    // The terminal's open file is non-blocking, and was made so here.
    bool mNonBlocking = false;
    bool mMadeNonBlocking = false;
};

}  // namespace android
