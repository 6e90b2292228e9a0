// fmradiod over the tuner simulator for the end-to-end tests, and fmradio
// run against it.
//
// Every host of a test process publishes in the process's own socket
// directory (BINDER_SOCKET_DIR, set for this process too before the
// platform first reads it), so tests run in parallel in separate processes
// never meet. Within a process the tests run one after the other, each
// with its own host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Process.h"

namespace fmradio::test {

// The socket directory of this test process.
const std::string& socketDirectory();

// The environment of hosts and clients: the socket directory, a fast seek
// and a fast RDS rate, and log lines from INFO up.
std::vector<std::string> toolsEnvironment();

class SimulatedHost {
public:
    // Starts fmradiod --simulate STATIONS with `arguments` before it and
    // `environment` added, and waits until it serves.
    static std::unique_ptr<SimulatedHost> start(const TempDir& dir,
                                                const std::string& stations = "three.stations",
                                                const std::vector<std::string>& arguments = {},
                                                const std::vector<std::string>& environment = {});

    Process& process() { return *mProcess; }
    // Waits for `text` in the host's log.
    bool waitForLog(const std::string& text);

private:
    explicit SimulatedHost(std::unique_ptr<Process> process) : mProcess(std::move(process)) {}
    std::unique_ptr<Process> mProcess;
};

struct Finished {
    bool exited = false;
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Waits for `process` to end; how it ended and what it printed.
Finished finish(Process& process);

// Runs fmradio with `arguments` to its end.
Finished runFmradio(const TempDir& dir, const std::vector<std::string>& arguments,
                    const std::string& input = "/dev/null");

// Starts fmradio with `arguments`; the caller ends it.
std::unique_ptr<Process> startFmradio(const TempDir& dir, const std::vector<std::string>& arguments,
                                      const std::string& input = "/dev/null");

}  // namespace fmradio::test
