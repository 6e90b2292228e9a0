// Processes and files for the end-to-end tests of the tools.
//
// A Process runs a program with its standard output and error in files, so
// that the test can read them at any time and the child never blocks on a
// full pipe. Whatever happens to the test, the child is killed (SIGKILL)
// and reaped when its object goes.
//
// Every wait here is for a condition, re-tested every few milliseconds, up
// to a generous bound that only a failing test reaches.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fmradio::test {

constexpr std::chrono::seconds kBound{30};

// Waits until `condition` holds, at most `bound`; returns whether it holds.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kBound);

std::string readFile(const std::string& path);

// A directory of its own for one test, removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// A FIFO whose one reader never reads (unless the test reads it): a writer
// blocks once it is full. The test's own descriptor reads and writes, so
// that a process opens either end at once.
class StalledFifo {
public:
    explicit StalledFifo(std::string path);
    ~StalledFifo();
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    bool ok() const { return mFd >= 0; }
    const std::string& path() const { return mPath; }
    // The bytes in it, and how many it holds.
    size_t queued() const;
    size_t capacity() const;
    // Takes what is in it, without waiting.
    std::string drain();
    // Writes `line` over and over without blocking, until the FIFO is full
    // or `most` bytes have gone in; whether it is full.
    bool fillWith(const std::string& line, size_t most);

private:
    const std::string mPath;
    int mFd = -1;
};

// Whether a thread of `pid` waits in the kernel to write into a pipe.
bool blockedWritingAPipe(pid_t pid);

class Process {
public:
    // Runs argv[0] with the test's environment changed by `environment`
    // ("NAME=value", later ones replacing earlier ones; a bare "NAME" removes
    // it), standard input from `input`, output and error into `outPath` and
    // `errPath`.
    static std::unique_ptr<Process> start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          const std::string& outPath, const std::string& errPath,
                                          const std::string& input = "/dev/null");
    ~Process();

    pid_t pid() const { return mPid; }
    void signal(int number);
    // Waits for the process to end; its wait status in *status.
    bool waitExit(int* status, std::chrono::milliseconds bound = kBound);

    std::string out() const { return readFile(mOutPath); }
    std::string err() const { return readFile(mErrPath); }

private:
    Process(pid_t pid, std::string outPath, std::string errPath);

    const pid_t mPid;
    const std::string mOutPath;
    const std::string mErrPath;
    bool mReaped = false;
    int mStatus = 0;
};

}  // namespace fmradio::test
