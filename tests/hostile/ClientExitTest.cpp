// Clients of the library that exit while the service streams callbacks into
// them: one that returns from main with RDS on, and fmradio events stopped
// with Ctrl-C at full RDS flow. Their binder threads must not run into what
// the exit destroys (under the address sanitizer such a use is reported and
// ends the process by a signal, or hangs it in the leak check).
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "HostUnderAttack.h"

namespace hostile {
namespace {

using fmradio::test::Process;
using fmradio::test::TempDir;
using fmradio::test::waitUntil;

size_t lines(const std::string& text, const std::string& prefix) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, prefix.size(), prefix) == 0) ++n;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return n;
}

bool exitedCleanly(Process& client, std::string* why) {
    int status = 0;
    if (!client.waitExit(&status)) {
        *why = "it did not end:\n" + client.err();
        return false;
    }
    const std::string err = client.err();
    if (!WIFEXITED(status)) {
        *why = "ended by signal " + std::to_string(WTERMSIG(status)) + ":\n" + err;
        return false;
    }
    if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos) {
        *why = "a sanitizer reported:\n" + err;
        return false;
    }
    return true;
}

TEST(ClientExitTest, AClientReturningFromMainUnderAStreamExitsCleanly) {
    TempDir dir;
    std::unique_ptr<HostUnderAttack> host = HostUnderAttack::start(dir, {"TUNER_SIM_RDS_RATE=100000"});
    ASSERT_NE(host, nullptr);
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<Process> client =
            Process::start({STREAMED_CLIENT_PATH, "88900"}, fmradio::test::toolsEnvironment(),
                           dir.path() + "/client.out", dir.path() + "/client.err");
        ASSERT_NE(client, nullptr);
        std::string why;
        EXPECT_TRUE(exitedCleanly(*client, &why)) << "round " << round << ": " << why;
        EXPECT_EQ(client->out(), "streaming\n") << client->err();
    }
}

TEST(ClientExitTest, AClientExitsCleanlyWhileCallbacksArrive) {
    TempDir dir;
    // A fast stream: callbacks keep coming while the client exits.
    std::unique_ptr<HostUnderAttack> host = HostUnderAttack::start(dir, {"TUNER_SIM_RDS_RATE=100000"});
    ASSERT_NE(host, nullptr);
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<Process> client = fmradio::test::startFmradio(dir, {"events", "88.9"});
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(waitUntil([&] { return lines(client->out(), "rds ") >= 50; }))
            << client->out() << client->err();
        client->signal(SIGINT);
        std::string why;
        EXPECT_TRUE(exitedCleanly(*client, &why)) << "round " << round << ": " << why;
    }
}

}  // namespace
}  // namespace hostile
