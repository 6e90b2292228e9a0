/*
 * Checks what the log functions write to standard error and what a capture hook receives for the
 * same calls. LogTest points standard error at a pipe, which a thread drains into mText, and
 * installs a Recorder as the hook. A test logs first, then compares captured(), the messages as
 * passed on, with written(), the formatted lines. written() ends the redirection, so whatever a
 * test wants to find there must be logged before it. The minimum taken from the environment is
 * tested in a child process instead, through what a probe prints.
 */
#include <android/log.h>
#include <log/log_host.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using Triple = std::tuple<int, std::string, std::string>;

// One line of standard error: "MM-DD HH:MM:SS.mmm  PID  TID P TAG: message".
struct Line {
    int pid = 0;
    long tid = 0;
    char letter = 0;
    std::string rest;  // "TAG: message"
};

// Checks the fixed-width time by shape, then lets sscanf take the fields whose width varies.
// Returns false for a line of another form, in which case out may be partly filled.
bool parseLine(const std::string& text, Line* out) {
    const char shape[] = "dd-dd dd:dd:dd.ddd ";
    for (size_t i = 0; i < sizeof shape - 1; ++i) {
        if (i >= text.size()) return false;
        // A 'd' in the shape stands for one digit, and other characters must match themselves. The
        // cast is needed because isdigit is undefined for negative char values.
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    }
    int consumed = 0;
    // %n stores how many characters were read and does not count towards the result, hence 3. For
    // "123  456 W MyTag: x" it stores 11, so rest becomes "MyTag: x".
    if (sscanf(text.c_str() + sizeof shape - 1, "%d %ld %c %n", &out->pid, &out->tid, &out->letter,
               &consumed) != 3) {
        return false;
    }
    out->rest = text.substr(sizeof shape - 1 + consumed);
    return true;
}

// Records every message the capture hook sees.
struct Recorder {
    // Guards seen, since the hook runs for messages from several threads.
    std::mutex lock;
    std::vector<Triple> seen;

    // Static, so that it converts to a plain function pointer; the cookie carries the Recorder.
    static void hook(int prio, const char* tag, const char* msg, void* cookie) {
        auto* self = static_cast<Recorder*>(cookie);
        std::lock_guard<std::mutex> guard(self->lock);
        // Builds strings from tag and msg, so the record does not depend on the caller's buffers.
        // Neither pointer may be null.
        self->seen.emplace_back(prio, tag, msg);
    }
};

// Sends standard error into a pipe, drained by a thread, for the test's life.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedMin = android_log_get_min_priority();
        // Every case starts from the default, whatever ANDROID_LOG_MIN says.
        android_log_set_min_priority(ANDROID_LOG_DEBUG);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A value of 0 or more also tells stopCapture() that there is a redirection to undo.
        mSavedStderr = dup(STDERR_FILENO);
        ASSERT_GE(mSavedStderr, 0);
        ASSERT_EQ(dup2(fds[1], STDERR_FILENO), STDERR_FILENO);
        // Standard error is now this process's write end. With a second one left open, the reader
        // would never reach end of file and the join in stopCapture() would hang.
        close(fds[1]);
        mReadEnd = fds[0];
        // Draining while the test runs keeps writers from blocking on a full pipe:
        // ConcurrentLinesDoNotInterleave alone writes 1200 lines of more than 200 bytes.
        mReader = std::thread([this] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(mReadEnd, buffer, sizeof buffer)) > 0) mText.append(buffer, n);
        });
        android_log_set_capture(&Recorder::hook, &mRecorder);
    }

    void TearDown() override {
        // Removes the hook before mRecorder, which it points to, is destroyed with the fixture.
        android_log_set_capture(nullptr, nullptr);
        android_log_set_min_priority(mSavedMin);
        stopCapture();
    }

    // What went to standard error, as lines.
    std::vector<std::string> written() {
        // Joins the reader first, as mText has no lock of its own. Further calls find the capture
        // stopped and split the same text again.
        stopCapture();
        std::vector<std::string> lines;
        std::istringstream in(mText);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::vector<Triple> captured() {
        std::lock_guard<std::mutex> guard(mRecorder.lock);
        return mRecorder.seen;
    }

private:
    // Reached from both written() and TearDown(). The order matters: restoring standard error
    // gives the reader its end of file, the join waits for the remaining text, and then the read
    // end can be closed.
    void stopCapture() {
        // Already stopped, or SetUp() failed before it saved the descriptor.
        if (mSavedStderr < 0) return;
        dup2(mSavedStderr, STDERR_FILENO);  // drops the pipe's last write end
        close(mSavedStderr);
        mSavedStderr = -1;
        mReader.join();
        close(mReadEnd);
    }

    int mSavedMin = ANDROID_LOG_DEBUG;
    int mSavedStderr = -1;
    int mReadEnd = -1;
    std::thread mReader;
    // Written by the reader thread and read after it has been joined.
    std::string mText;
    Recorder mRecorder;
};

TEST_F(LogTest, CaptureSeesExactFormattedTriples) {
    __android_log_print(ANDROID_LOG_INFO, "FMRadioService_native", "freq %d kHz", 98100);
    __android_log_write(ANDROID_LOG_ERROR, "tag2", "plain text");
    // A null tag has to reach the hook as an empty string.
    __android_log_print(ANDROID_LOG_WARN, nullptr, "no tag");
    EXPECT_EQ(captured(), (std::vector<Triple>{{ANDROID_LOG_INFO, "FMRadioService_native", "freq 98100 kHz"},
                                               {ANDROID_LOG_ERROR, "tag2", "plain text"},
                                               {ANDROID_LOG_WARN, "", "no tag"}}));
}

TEST_F(LogTest, LineCarriesTimePidTidLetterTagAndMessage) {
    __android_log_print(ANDROID_LOG_WARN, "MyTag", "value=%s", "x y");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    Line line;
    ASSERT_TRUE(parseLine(lines[0], &line)) << lines[0];
    EXPECT_EQ(line.pid, getpid());
    // The line carries the kernel's thread id, which is not the value of pthread_self().
    EXPECT_EQ(line.tid, syscall(SYS_gettid));
    EXPECT_EQ(line.letter, 'W');
    EXPECT_EQ(line.rest, "MyTag: value=x y");
}

TEST_F(LogTest, EachLineOfAMessageIsPrefixedAndTrailingNewlinesDropped) {
    __android_log_write(ANDROID_LOG_DEBUG, "T", "first\nsecond\n\n");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 2u);
    Line first, second;
    ASSERT_TRUE(parseLine(lines[0], &first)) << lines[0];
    ASSERT_TRUE(parseLine(lines[1], &second)) << lines[1];
    EXPECT_EQ(first.rest, "T: first");
    EXPECT_EQ(second.rest, "T: second");
    // The hook sees the message as given.
    EXPECT_EQ(std::get<2>(captured().at(0)), "first\nsecond\n\n");
}

struct FilterCase {
    int minimum;
    int priority;
    bool written;
};

// Shows the two priorities in failure messages.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "minimum " << c.minimum << ", priority " << c.priority;
}

// LogTest is already a ::testing::Test, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LogFilterTest : public LogTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LogFilterTest, MinimumPriorityFiltersOutputButNotCapture) {
    android_log_set_min_priority(GetParam().minimum);
    EXPECT_EQ(android_log_get_min_priority(), GetParam().minimum);
    __android_log_write(GetParam().priority, "Filter", "message");
    // The hook gets the message whatever the minimum is: with minimum WARN and priority INFO, one
    // triple is captured and no line is written.
    EXPECT_EQ(captured(), (std::vector<Triple>{{GetParam().priority, "Filter", "message"}}));
    EXPECT_EQ(written().size(), GetParam().written ? 1u : 0u);
}

// Covers priorities below, at and above the minimum; with ANDROID_LOG_SILENT even a fatal message
// is not written.
INSTANTIATE_TEST_SUITE_P(Cases, LogFilterTest,
                         ::testing::Values(FilterCase{ANDROID_LOG_DEBUG, ANDROID_LOG_VERBOSE, false},
                                           FilterCase{ANDROID_LOG_DEBUG, ANDROID_LOG_DEBUG, true},
                                           FilterCase{ANDROID_LOG_WARN, ANDROID_LOG_INFO, false},
                                           FilterCase{ANDROID_LOG_WARN, ANDROID_LOG_ERROR, true},
                                           FilterCase{ANDROID_LOG_SILENT, ANDROID_LOG_FATAL, false},
                                           FilterCase{ANDROID_LOG_VERBOSE, ANDROID_LOG_VERBOSE, true}));

TEST_F(LogTest, ConcurrentLinesDoNotInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each thread fills its lines with a letter of its own, so a piece of another
                // thread's line would show up in the text.
                __android_log_print(ANDROID_LOG_INFO, "Many", "thread %d line %d %s", t, i,
                                    std::string(200, static_cast<char>('a' + t)).c_str());
            }
        });
    }
    // The threads must be done before written() restores standard error, or their later lines
    // would miss the pipe.
    for (auto& thread : threads) thread.join();
    const auto lines = written();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> perThread(kThreads, 0);
    for (const auto& text : lines) {
        Line line;
        ASSERT_TRUE(parseLine(text, &line)) << text;
        int thread = -1, index = -1, consumed = 0;
        ASSERT_EQ(sscanf(line.rest.c_str(), "Many: thread %d line %d %n", &thread, &index, &consumed), 2) << text;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << text;
        // Thread 2, for example, must have exactly 200 times 'c' after its numbers.
        EXPECT_EQ(line.rest.substr(consumed), std::string(200, static_cast<char>('a' + thread))) << text;
        // Counts up from 0 for each thread, so a lost, repeated or reordered line fails here even
        // if the total is right.
        EXPECT_EQ(index, perThread[thread]++);  // each thread's lines in its order
    }
}

TEST_F(LogTest, LongMessageIsCutNotOverrun) {
    const std::string huge(10000, 'z');
    __android_log_print(ANDROID_LOG_INFO, "Long", "%s", huge.c_str());
    const auto seen = captured();
    ASSERT_EQ(seen.size(), 1u);
    const std::string& msg = std::get<2>(seen[0]);
    // The exact limit is left open: the message must keep more than 1000 of its 10000 characters,
    // but not all of them.
    EXPECT_GT(msg.size(), 1000u);
    EXPECT_LT(msg.size(), huge.size());
    // What is kept must be the unchanged start of the message, with no stray bytes or mark at the
    // cut.
    EXPECT_EQ(msg, std::string(msg.size(), 'z'));
}

struct EnvironmentCase {
    const char* name;
    const char* value;  // null: the variable is unset
    int minimum;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

// The starting minimum is read from ANDROID_LOG_MIN in a fresh process.
class LogMinEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(LogMinEnvironmentTest, StartingMinimumComesFromEnvironment) {
    const char* value = GetParam().value;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // Compares the 16 characters of the name and '=', so an inherited setting cannot decide
        // the result, above all in the unset case.
        if (strncmp(*e, "ANDROID_LOG_MIN=", 16) != 0) env.emplace_back(*e);
    }
    if (value != nullptr) env.push_back(std::string("ANDROID_LOG_MIN=") + value);
    std::vector<char*> envp;
    // The pointers lead into env's strings, so env must not change from here until the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char probe[] = LOG_MIN_PROBE;
    char* argv[] = {probe, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, probe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Leaves the child as the holder of the write end, so the read loop ends when the child exits.
    close(fds[1]);
    ASSERT_EQ(rc, 0);
    std::string out;
    char buffer[64];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The probe prints the priority as a number: "I" has to give "4\n".
    EXPECT_EQ(out, std::to_string(GetParam().minimum) + "\n");
}

// An unknown word is expected to leave the same minimum as an unset variable, ANDROID_LOG_DEBUG.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogMinEnvironmentTest,
    ::testing::Values(EnvironmentCase{"Unset", nullptr, ANDROID_LOG_DEBUG},
                      EnvironmentCase{"Verbose", "V", ANDROID_LOG_VERBOSE},
                      EnvironmentCase{"Info", "I", ANDROID_LOG_INFO},
                      EnvironmentCase{"Warn", "W", ANDROID_LOG_WARN},
                      EnvironmentCase{"Error", "E", ANDROID_LOG_ERROR},
                      EnvironmentCase{"Fatal", "F", ANDROID_LOG_FATAL},
                      EnvironmentCase{"Silent", "S", ANDROID_LOG_SILENT},
                      EnvironmentCase{"UnknownKeepsDebug", "loud", ANDROID_LOG_DEBUG}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
