// The simulator preloaded into a process that does not link it, set up
// from the environment as a host such as fmradiod gets it.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Runs a small probe program with the simulator preloaded and judges it from outside. Each test
// names environment entries and a device; runProbe() builds the child's environment, spawns the
// probe and returns its exit status and output, which the test matches. The probe itself ends with
// 0 when answered, 2 when its open fails and 3 when a request fails, so status 1 comes from the
// preloaded library refusing its settings.
extern char** environ;

namespace tunersim::test {
namespace {

struct ProbeRun {
    int status = -1;     // exit status, -1 when the probe did not exit normally
    std::string output;  // standard output and error
};

// Inherited TUNER_SIM_ and LD_PRELOAD entries are left out, so that only what the test names sets
// up the simulator. The status stays -1 if the pipe or the spawn fails or a signal ends the probe.
ProbeRun runProbe(const std::vector<std::string>& environment, const std::string& device) {
    std::vector<std::string> env;
    std::string asanOptions = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            // Kept apart to be extended in a sanitizer build: ASAN_OPTIONS=a=1 becomes
            // ASAN_OPTIONS=a=1:verify_asan_link_order=0. A second entry of the same name might be
            // ignored.
            asanOptions = entry + ":";
        } else if (entry.rfind("TUNER_SIM_", 0) != 0 && entry.rfind("LD_PRELOAD=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), environment.begin(), environment.end());
#if defined(__SANITIZE_ADDRESS__)
    // The probe's own runtime comes after the preloaded library.
    env.push_back(asanOptions + "verify_asan_link_order=0");
#endif
    // These pointers lead into the strings of env, so env must be complete by now: a later
    // push_back could move them.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string probe = TUNERSIM_PRELOAD_PROBE;
    std::string path = device;
    char* argv[] = {probe.data(), path.data(), nullptr};

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Messages of the library and lines of the probe end up in one string, whichever stream they
    // use.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read loop below would never see end of file.
    close(pipeFds[1]);
    ProbeRun run;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    close(pipeFds[0]);
    // Without a child pid has no value, so there is nothing to wait for.
    if (spawned != 0) return run;
    int status;
    // Waiting comes after draining the pipe; a child blocked on a full pipe would never exit.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer's runtime cannot start behind a preloaded library";
#endif
    }
    const std::string mPreload = std::string("LD_PRELOAD=") + TUNERSIM_LIBRARY;
};

TEST_F(PreloadTest, EnablesItselfWithTheStationsAndSettingsNamed) {
    const ProbeRun run =
        runProbe({mPreload, std::string("TUNER_SIM_STATIONS=") + TUNERSIM_DEMO_STATIONS,
                  "TUNER_SIM_CAP_LOW=0", "TUNER_SIM_DEVICE=/dev/radio7"},
                 "/dev/radio7");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("simulating /dev/radio7 with 12 stations"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("card Simulated FM tuner"), std::string::npos) << run.output;
    // 1728 * 62.5 kHz = 108000 kHz. With CAP_LOW the unit would be 62.5 Hz and the number a
    // thousand times larger.
    EXPECT_NE(run.output.find("rangehigh 1728\n"), std::string::npos) << "62.5 kHz units";
}

TEST_F(PreloadTest, TakesTheSeekModesFromTheEnvironment) {
    const ProbeRun run =
        runProbe({mPreload, std::string("TUNER_SIM_STATIONS=") + TUNERSIM_DEMO_STATIONS,
                  "TUNER_SIM_SEEK_MODES=bounded", "TUNER_SIM_SEEK_TUNES=0"},
                 "/dev/radio0");
    EXPECT_EQ(run.status, 0) << run.output;
    // Stereo, LOW, RDS, RDS block I/O and HWSEEK_BOUNDED; no HWSEEK_WRAP.
    EXPECT_NE(run.output.find("capability 0x195\n"), std::string::npos) << run.output;
}

TEST_F(PreloadTest, EndsTheHostOnABadSeekMode) {
    const ProbeRun run =
        runProbe({mPreload, std::string("TUNER_SIM_STATIONS=") + TUNERSIM_DEMO_STATIONS,
                  "TUNER_SIM_SEEK_MODES=sideways"},
                 "/dev/radio0");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("TUNER_SIM_SEEK_MODES=sideways is none of"), std::string::npos)
        << run.output;
}

TEST_F(PreloadTest, StaysOutOfTheWayWithoutAStationFile) {
    struct stat st;
    if (stat("/dev/radio7", &st) == 0) GTEST_SKIP() << "this machine has a /dev/radio7";
    const ProbeRun run = runProbe({mPreload}, "/dev/radio7");
    // Status 2 is the probe's own report that open() failed, so the host ran on as if nothing were
    // preloaded.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("No such file or directory"), std::string::npos) << run.output;
}

TEST_F(PreloadTest, EndsTheHostOnABadStationFile) {
    const std::string file = ::testing::TempDir() + "bad.stations";
    // The comment line counts too: the bad strength stands in the third line of the file, after a
    // good station.
    std::ofstream(file) << "# fine\n88000 40 C201 10 \"OK\" \"\"\n99000 forty C202 1 \"X\" \"\"\n";
    const ProbeRun run = runProbe({mPreload, "TUNER_SIM_STATIONS=" + file}, "/dev/radio0");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("bad.stations: line 3: strength \"forty\""), std::string::npos)
        << run.output;
    std::remove(file.c_str());
}

TEST_F(PreloadTest, EndsTheHostOnABadSetting) {
    const ProbeRun run =
        runProbe({mPreload, std::string("TUNER_SIM_STATIONS=") + TUNERSIM_DEMO_STATIONS,
                  "TUNER_SIM_SEEK_STEP_MS=soon"},
                 "/dev/radio0");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("TUNER_SIM_SEEK_STEP_MS=soon is not a number"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace tunersim::test
