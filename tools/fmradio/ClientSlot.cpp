/*
 * Finds out which process is registered as the radio service's client, from the client and
 * clientPid entries of the service's state and from what /proc tells of that pid. checkClientSlot
 * asks whether another live process holds the radio, checkStillClient whether this one still does,
 * and both take the holder's name from describeHolder. A state that cannot be read is not held
 * against anyone, except that checkClientSlot fails when the service itself has died.
 */
#include "fmradio/ClientSlot.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fmradio/CommandLine.h"
#include "fmradio/ServiceState.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

// Signal 0 delivers nothing and only tests the pid; EPERM means that the process exists but may
// not be signalled by this user, so it counts as alive.
bool alive(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Reads once, at most 4096 bytes, so a longer command line comes back cut; a file that cannot be
// opened, as after the process has ended, gives an empty string.
std::string procFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[4096];
        const size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text.assign(buffer, n);
        std::fclose(file);
    }
    return text;
}

std::string exePath(const std::string& pid) {
    char target[4096];
    const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target);
    // readlink writes no terminating NUL, so the length it returns bounds the string; a failure
    // (-1) gives an empty path.
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

ClientHolder describeHolder(pid_t pid) {
    const std::string number = std::to_string(pid);
    const std::string cmdline = procFile(pid, "cmdline");
    std::vector<std::string> words;
    for (size_t start = 0; start < cmdline.size();) {
        // The kernel ends each argument with a NUL: fmradio NUL play NUL 88.9 NUL gives three
        // words, and the last NUL adds no empty fourth.
        const size_t end = cmdline.find('\0', start);
        words.push_back(
            cmdline.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? cmdline.size() : end + 1;
    }
    // Another fmradio's command line says what it does.
    const std::string exe = exePath(number);
    const bool fmradio = exe.size() >= 8 && exe.compare(exe.size() - 8, 8, "/fmradio") == 0;
    // These pointers lead into the strings of words, which must stay unchanged until
    // parseArguments returns.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    Options options;
    std::string error;
    // A command line that could not be read leaves argc at 0; parsing then fails and the process
    // is described by its comm name below.
    if (fmradio && parseArguments(static_cast<int>(argv.size()), argv.data(), &options, &error)) {
        if (options.command.verb == Verb::On)
            return {"the fmradio session (pid " + number + ")", "`fmradio off` ends it"};
        std::string shown;
        for (size_t i = 1; i < words.size(); ++i) shown += " " + words[i];
        return {"`fmradio" + printable(shown) + "` (pid " + number + ")",
                "Ctrl-C there or `kill " + number + "` ends it; --force takes the radio"};
    }
    std::string name = procFile(pid, "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return {"another program" + (name.empty() ? std::string() : ", " + printable(name) + ",") +
                " (pid " + number + ")",
            "ending it frees the radio; --force takes it"};
}

Status checkClientSlot(const android::sp<android::IBinder>& service, std::chrono::seconds timeout,
                       std::string* unknown) {
    StateLines state;
    if (Status status = readServiceState(service, timeout, &state); !status.isOk()) {
        // A dead service is a failure of its own; a live one that merely gave no state lets the
        // command go on.
        if (!service->isBinderAlive()) return status;
        *unknown = status.message;
        return Status::ok();
    }
    const std::string* client = findState(state, "client");
    const std::string* pidText = findState(state, "clientPid");
    if (client == nullptr || *client != "registered" || pidText == nullptr) return Status::ok();
    const long pid = std::strtol(pidText->c_str(), nullptr, 10);
    // Text without a number parses as 0 and so passes, as do this process's own pid and a
    // registration left by a process that has ended.
    if (pid <= 0 || pid == getpid() || !alive(static_cast<pid_t>(pid))) return Status::ok();
    const ClientHolder holder = describeHolder(static_cast<pid_t>(pid));
    return Status::failed("the radio is in use by " + holder.who + "; " + holder.remedy);
}

Status checkStillClient(const android::sp<android::IBinder>& service, std::chrono::seconds timeout) {
    StateLines state;
    // A dump that does not come is no sign of a taken radio.
    if (!readServiceState(service, timeout, &state).isOk()) return Status::ok();
    const std::string* client = findState(state, "client");
    const std::string* pidText = findState(state, "clientPid");
    // Registered without a pid means the service withholds whose client it is, which proves no
    // loss of the radio.
    if (client != nullptr && *client == "registered" && pidText == nullptr) return Status::ok();
    const long pid = pidText == nullptr ? 0 : std::strtol(pidText->c_str(), nullptr, 10);
    if (client != nullptr && *client == "registered" && pid == getpid()) return Status::ok();
    if (pid > 0 && alive(static_cast<pid_t>(pid)))
        return Status::failed("the radio was taken by " + describeHolder(static_cast<pid_t>(pid)).who);
    // A taker that has ended is no longer there to name; the service then
    // closed the radio.
    return Status::failed(pid > 0 ? "the radio was taken by another client (pid " +
                                        std::to_string(pid) + ")"
                                  : "the radio was taken by another client");
}

}  // namespace fmradio
