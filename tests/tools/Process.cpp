/*
 * Starts child processes for the tests and watches them from outside through files, FIFOs and
 * /proc. Process::start() builds the environment, redirects the three standard streams and spawns
 * the child; waitExit() then polls through waitUntil() and remembers the wait status, and the
 * destructor kills and reaps a child that was not waited for. TempDir supplies a place for the
 * files, and StalledFifo a pipe that the test can fill or drain without blocking.
 */
#include "Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fmradio::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // The condition is tested before the deadline, so it gets at least one try, and one more
        // after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fmtools-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "mkdtemp: %s\n", std::strerror(errno));
        std::abort();
    }
    mPath = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

StalledFifo::StalledFifo(std::string path) : mPath(std::move(path)) {
    // O_NONBLOCK lets drain() and fillWith() return instead of waiting, and O_CLOEXEC keeps this
    // descriptor out of the children. If either call fails, mFd stays -1 and ok() is false.
    if (mkfifo(mPath.c_str(), 0600) == 0) mFd = open(mPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

StalledFifo::~StalledFifo() {
    if (mFd >= 0) close(mFd);
}

size_t StalledFifo::queued() const {
    int n = 0;
    return ioctl(mFd, FIONREAD, &n) == 0 ? static_cast<size_t>(n) : 0;
}

size_t StalledFifo::capacity() const {
    return static_cast<size_t>(fcntl(mFd, F_GETPIPE_SZ));
}

std::string StalledFifo::drain() {
    std::string text;
    char buffer[4096];
    // The loop ends with EAGAIN once the FIFO is empty: there is no end of file while the test's
    // own descriptor can write.
    ssize_t n;
    while ((n = read(mFd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

bool StalledFifo::fillWith(const std::string& line, size_t most) {
    for (size_t written = 0; written < most; written += line.size()) {
        // A pipe takes a write of up to PIPE_BUF bytes whole or not at all, so for such lines
        // EAGAIN means there is no room for another one. Any other error counts as not full.
        if (write(mFd, line.data(), line.size()) < 0) return errno == EAGAIN;
    }
    return false;
}

bool blockedWritingAPipe(pid_t pid) {
    // Each thread has its own wchan, so all tasks are looked at. One that ends meanwhile reads as
    // empty and does not match.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return false;
    bool blocked = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (readFile(tasks + "/" + entry->d_name + "/wchan").find("pipe_write") != std::string::npos)
            blocked = true;
    }
    closedir(dir);
    return blocked;
}

std::unique_ptr<Process> Process::start(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        const std::string& outPath, const std::string& errPath,
                                        const std::string& input) {
    // The test's environment, then `environment` in order: the last value
    // of a name wins, and a bare NAME removes it.
    std::vector<std::string> env;
    // The name is compared with its '=', so that PATH does not match PATHEXT=x. An entry for a new
    // name is appended; removing a name that is not there does nothing.
    const auto set = [&env](const std::string& entry) {
        const bool removes = entry.find('=') == std::string::npos;
        const std::string name = removes ? entry + "=" : entry.substr(0, entry.find('=') + 1);
        for (auto e = env.begin(); e != env.end(); ++e) {
            if (e->compare(0, name.size(), name) != 0) continue;
            if (removes) {
                // Erasing invalidates the iterator; the return below leaves the loop before it is
                // used again.
                env.erase(e);
            } else {
                *e = entry;
            }
            return;
        }
        if (!removes) env.push_back(entry);
    };
    for (char** e = environ; *e != nullptr; ++e) set(*e);
    for (const std::string& entry : environment) set(entry);

    // The pointers refer to the strings in argv and env, which must stay unchanged until
    // posix_spawn() returns. Both arrays end with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The test's own blocked signals (none, normally) are not the child's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // posix_spawn() returns the error number rather than setting errno, and it does not search
    // PATH, so argv[0] has to be a path.
    const int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "posix_spawn %s: %s\n", args[0], std::strerror(error));
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(pid, outPath, errPath));
}

Process::Process(pid_t pid, std::string outPath, std::string errPath)
    : mPid(pid), mOutPath(std::move(outPath)), mErrPath(std::move(errPath)) {}

Process::~Process() {
    // Once reaped, the pid may belong to another process, so it must not be signalled any more.
    if (!mReaped) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

void Process::signal(int number) {
    if (!mReaped) kill(mPid, number);
}

bool Process::waitExit(int* status, std::chrono::milliseconds bound) {
    if (!mReaped) {
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. A
        // child can be reaped only once, so mStatus keeps the answer for later calls.
        mReaped = waitUntil([&] { return waitpid(mPid, &mStatus, WNOHANG) == mPid; }, bound);
    }
    // After a timeout *status is left alone, and the caller may wait again.
    if (mReaped) *status = mStatus;
    return mReaped;
}

}  // namespace fmradio::test
