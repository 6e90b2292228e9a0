/*
 * Runs commands as child processes and picks results out of their JSON lines. runFor and runToEnd
 * start a process, wait for a span or for its exit, and let finish() collect the result.
 * FmradioSession pairs "on" in its constructor with "off" in its destructor; it keeps a reference
 * to the directory, which must outlive it.
 */
#include "Fmradio.h"

#include <sstream>
#include <thread>

namespace vivid {

fmradio::test::Finished runFor(const fmradio::test::TempDir& dir, const std::vector<std::string>& argv,
                               std::chrono::milliseconds span, int signal, const std::string& name) {
    auto process = fmradio::test::Process::start(argv, fmradio::test::toolsEnvironment(),
                                                 dir.path() + "/" + name + ".out",
                                                 dir.path() + "/" + name + ".err");
    // A process that did not start gives a default Finished.
    if (process == nullptr) return {};
    std::this_thread::sleep_for(span);  // the span decoded
    process->signal(signal);
    return fmradio::test::finish(*process);
}

fmradio::test::Finished runToEnd(const fmradio::test::TempDir& dir,
                                 const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds bound) {
    auto process = fmradio::test::startFmradio(dir, arguments);
    if (process == nullptr) return {};
    int status = 0;
    process->waitExit(&status, bound);
    return fmradio::test::finish(*process);
}

std::vector<nlohmann::json> jsonObjects(const std::string& out, const std::string& type) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, a line that is not JSON comes back discarded and is skipped.
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_discarded() && object.is_object() && object.value("type", "") == type)
            objects.push_back(std::move(object));
    }
    return objects;
}

std::string text(const nlohmann::json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

FmradioSession::FmradioSession(const fmradio::test::TempDir& dir, const std::string& frequency)
    : mDir(dir), mOn(fmradio::test::runFmradio(dir, {"--json", "--force", "on", frequency})) {}

FmradioSession::~FmradioSession() {
    // Sends "off" only if "on" succeeded.
    if (on()) fmradio::test::runFmradio(mDir, {"off"});
}

}  // namespace vivid
