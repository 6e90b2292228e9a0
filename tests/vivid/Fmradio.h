// fmradio as a user runs it on vivid: commands to their end or for a span,
// their JSON lines, and a session held for the length of a case.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "SimulatedHost.h"

namespace vivid {

// Runs `argv` for `span`, then stops it with `signal`.
fmradio::test::Finished runFor(const fmradio::test::TempDir& dir, const std::vector<std::string>& argv,
                               std::chrono::milliseconds span, int signal, const std::string& name);

// Runs fmradio with `arguments` to its end, waiting for it at most `bound`
// (fmradio::test::runFmradio waits the tools tests' 30 s): a scan that reads
// RDS on each of vivid's 21 stations runs longer.
fmradio::test::Finished runToEnd(const fmradio::test::TempDir& dir,
                                 const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds bound);

// The objects of `type` among fmradio's --json lines, in order.
std::vector<nlohmann::json> jsonObjects(const std::string& out, const std::string& type);

// A member of an fmradio JSON object as a string, "" where it is null or
// missing.
std::string text(const nlohmann::json& object, const char* member);

// `fmradio --force on FREQ` for the length of a case, `fmradio off` at its
// end. --force: the suite's own client holds the radio, and fmradio would
// rightly refuse to take it from a live client.
class FmradioSession {
public:
    FmradioSession(const fmradio::test::TempDir& dir, const std::string& frequency);
    ~FmradioSession();
    FmradioSession(const FmradioSession&) = delete;
    FmradioSession& operator=(const FmradioSession&) = delete;

    bool on() const { return mOn.status == 0; }
    const fmradio::test::Finished& started() const { return mOn; }

private:
    const fmradio::test::TempDir& mDir;
    fmradio::test::Finished mOn;
};

}  // namespace vivid
