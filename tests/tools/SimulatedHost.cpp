/*
 * Runs the programs the end-to-end tests need as child processes: a host over simulated stations,
 * and clients that talk to it. Both get their environment from toolsEnvironment(), whose socket
 * directory makes them meet. A host is handed out only once its log says it serves, so a client
 * started afterwards finds the service. A client is started by startFmradio() and collected by
 * finish(); runFmradio() does both in turn.
 */
#include "SimulatedHost.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace fmradio::test {
namespace {

int counter = 0;

// One counter serves all names, so programs run in the same directory do not share an output file.
// The two calls within one start may be evaluated in either order: the first pair may be numbered
// 1 and 2 or 2 and 1, yet always differs.
std::string nextName(const TempDir& dir, const char* what) {
    return dir.path() + "/" + what + std::to_string(++counter);
}

}  // namespace

const std::string& socketDirectory() {
    // Made and set once, before anything of the platform reads the setting.
    static const std::string path = [] {
        // Static, so that the directory object outlives this lambda, which runs only once.
        static TempDir dir;
        const std::string sockets = dir.path() + "/binder";
        mkdir(sockets.c_str(), 0700);
        // The final 1 replaces a value inherited from the shell.
        setenv("BINDER_SOCKET_DIR", sockets.c_str(), 1);
        return sockets;
    }();
    return path;
}

// Set at load: the test process's own binder lookups go to its directory.
const std::string& kSocketDirectoryAtLoad = socketDirectory();

std::vector<std::string> toolsEnvironment() {
    return {"BINDER_SOCKET_DIR=" + socketDirectory(), "TUNER_SIM_SEEK_STEP_MS=1",
            "TUNER_SIM_RDS_RATE=200", "ANDROID_LOG_MIN=I"};
}

std::unique_ptr<SimulatedHost> SimulatedHost::start(const TempDir& dir, const std::string& stations,
                                                    const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {FMRADIOD_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("--simulate");
    argv.push_back(std::string(TOOLS_TEST_DATA) + "/" + stations);
    std::vector<std::string> env = toolsEnvironment();
    env.insert(env.end(), environment.begin(), environment.end());
    auto process =
        Process::start(argv, env, nextName(dir, "fmradiod.out"), nextName(dir, "fmradiod.err"));
    if (process == nullptr) return nullptr;
    // std::make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<SimulatedHost> host(new SimulatedHost(std::move(process)));
    if (!host->waitForLog("serving fmradioservice")) {
        std::fprintf(stderr, "fmradiod did not come up; its log:\n%s\n", host->process().err().c_str());
        return nullptr;
    }
    return host;
}

// Each check searches the whole text err() returns, so a line logged before the call counts too.
bool SimulatedHost::waitForLog(const std::string& text) {
    return waitUntil([&] { return mProcess->err().find(text) != std::string::npos; });
}

std::unique_ptr<Process> startFmradio(const TempDir& dir, const std::vector<std::string>& arguments,
                                      const std::string& input) {
    std::vector<std::string> argv = {FMRADIO_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Process::start(argv, toolsEnvironment(), nextName(dir, "fmradio.out"),
                          nextName(dir, "fmradio.err"), input);
}

Finished finish(Process& process) {
    Finished run;
    int status = 0;
    run.exited = process.waitExit(&status);
    // WEXITSTATUS means something only after a normal exit. With `exited` true, -1 tells of a
    // signal; with it false, the wait failed.
    run.status = run.exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = process.out();
    run.err = process.err();
    return run;
}

Finished runFmradio(const TempDir& dir, const std::vector<std::string>& arguments,
                    const std::string& input) {
    std::unique_ptr<Process> process = startFmradio(dir, arguments, input);
    // A failed start gives the defaults: `exited` false, status -1 and no output.
    if (process == nullptr) return {};
    return finish(*process);
}

}  // namespace fmradio::test
