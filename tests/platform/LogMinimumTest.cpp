// ANDROID_LOG_MIN sets the lowest priority liblog writes, from process start.
#include <android/log.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct EnvironmentCase {
    const char* name;
    const char* value;  // null: the variable is unset
    int lowestWritten;
};

// gtest finds this by argument type and prints the case by its name in failure messages.
void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class LogMinimumTest : public ::testing::TestWithParam<EnvironmentCase> {};

// Runs the probe in a fresh process with ANDROID_LOG_MIN as the case says and
// returns what it printed.
std::string runProbe(const char* value) {
    // These strings own the bytes that envp points into, so env has to be complete before the
    // pointers are taken and must outlive the spawn.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The prefix is 16 characters long, '=' included. Dropping an inherited setting keeps the
        // null case truly unset and the other cases free of a second entry.
        if (strncmp(*e, "ANDROID_LOG_MIN=", 16) != 0) env.emplace_back(*e);
    }
    if (value != nullptr) env.push_back(std::string("ANDROID_LOG_MIN=") + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char probe[] = LOG_MIN_PROBE;
    char* argv[] = {probe, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, probe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copy of the write end. If the parent kept this one open, the read
    // loop below would never see end of file.
    close(fds[1]);
    std::string out;
    char buffer[64];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close(fds[0]);
    // Checked after the loop so that both pipe ends are closed on this path too. With no child
    // there is no writer left, and the first read returns 0.
    if (rc != 0) return "spawn failed";
    int status = 0;
    // The output is drained before this wait, so the child cannot be stuck on a full pipe. A crash
    // or a nonzero exit gives a text that no case expects.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "probe failed: " + out;
    }
    return out;
}

TEST_P(LogMinimumTest, LowestPriorityWrittenComesFromEnvironment) {
    // The probe prints a number and a newline, so "W" has to give "5\n", the value of
    // ANDROID_LOG_WARN.
    EXPECT_EQ(runProbe(GetParam().value), std::to_string(GetParam().lowestWritten) + "\n");
}

// An unknown word and an empty value are expected to give the same result as no variable at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogMinimumTest,
    ::testing::Values(EnvironmentCase{"UnsetKeepsLiblogDefault", nullptr, ANDROID_LOG_INFO},
                      EnvironmentCase{"Verbose", "V", ANDROID_LOG_VERBOSE},
                      EnvironmentCase{"Debug", "D", ANDROID_LOG_DEBUG},
                      EnvironmentCase{"Warn", "W", ANDROID_LOG_WARN},
                      EnvironmentCase{"Error", "E", ANDROID_LOG_ERROR},
                      EnvironmentCase{"Fatal", "F", ANDROID_LOG_FATAL},
                      EnvironmentCase{"Silent", "S", ANDROID_LOG_SILENT},
                      EnvironmentCase{"UnknownKeepsLiblogDefault", "loud", ANDROID_LOG_INFO},
                      EnvironmentCase{"EmptyKeepsLiblogDefault", "", ANDROID_LOG_INFO}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
