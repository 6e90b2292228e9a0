/*
 * Reads a host process from outside, through /proc and its service's dump, and judges those
 * readings against a baseline taken after one complete radio session. ServedHost::start() must
 * build things in order: binder pool, host, service, registered client, one session, then
 * waitForQuietHost(), whose result settled() and report() later compare with. Callbacks come from
 * delivering threads, so CountingListener counts in atomics and keeps its first complaint under a
 * lock. Watchdog works the same way: callers mark atomic slots, and its own thread polls them.
 */
#include "StressSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <gtest/gtest.h>

#include "Connection.h"
#include "Process.h"

namespace fmstress {

using namespace android;

// The static is initialised once, so the line is printed once per process, while the property is
// recorded on each call and so reaches each test that asks. Text that does not begin with a number
// gives seed 0.
uint32_t seed() {
    static const uint32_t value = [] {
        const char* text = getenv("STRESS_SEED");
        const uint32_t chosen =
            text != nullptr ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 20240909u;
        printf("stress seed %u (set STRESS_SEED to change it)\n", chosen);
        return chosen;
    }();
    ::testing::Test::RecordProperty("stress_seed", std::to_string(value));
    return value;
}

void startBinderPool() {
    static const bool started = [] {
        ProcessState::self()->startThreadPool();
        return true;
    }();
    (void)started;
}

sp<IBinder> findService() {
    return defaultServiceManager()->getService(String16("fmradioservice"));
}

namespace {

// A directory that cannot be opened, such as that of a process that has ended, gives the same
// empty list as one with no entries. The order is whatever readdir() yields, so callers sort what
// they compare.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool inPool(const std::string& name) {
    return name.rfind("binder:", 0) == 0;
}

}  // namespace

Usage usageOf(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    Usage usage;
    usage.routesGiven = android::Connection::routesGiven();
    const std::vector<std::string> fds = entries(proc + "/fd");
    // A live host holds some descriptors, so an empty list means the reading failed; -1 keeps it
    // from passing as a count in sameFdsBesidesRoutes().
    usage.fds = fds.empty() ? -1 : static_cast<int>(fds.size());
    for (const std::string& fd : fds) {
        char target[256];
        // readlink() writes no terminator, hence the explicit length below. A descriptor closed
        // since the listing fails here and becomes "?", which waitForQuietHost() takes as a sign
        // that the host is still changing.
        const ssize_t n = readlink((proc + "/fd/" + fd).c_str(), target, sizeof(target) - 1);
        usage.fdTargets.push_back(n > 0 ? std::string(target, n) : "?");
    }
    std::sort(usage.fdTargets.begin(), usage.fdTargets.end());
    for (const std::string& task : entries(proc + "/task")) {
        usage.threads.push_back(firstLine(proc + "/task/" + task + "/comm"));
    }
    std::sort(usage.threads.begin(), usage.threads.end());
    return usage;
}

std::vector<std::string> threadsBesidesThePool(const Usage& usage) {
    std::vector<std::string> others;
    for (const std::string& name : usage.threads) {
        if (!inPool(name)) others.push_back(name);
    }
    return others;
}

// Relies on usage.threads being sorted: equal names are then neighbours, and filtering keeps them
// so. "binder:812_1", "binder:812_2", "binder:812_2" gives true.
bool poolNamesRepeat(const Usage& usage) {
    std::vector<std::string> pool;
    for (const std::string& name : usage.threads) {
        if (inPool(name)) pool.push_back(name);
    }
    return std::adjacent_find(pool.begin(), pool.end()) != pool.end();
}

// Example: 14 fds with 2 routes before and 17 fds with 5 routes now both leave 12, so they match.
// The casts keep the subtraction signed, as routesGiven is a size_t.
bool sameFdsBesidesRoutes(const Usage& now, const Usage& before) {
    return now.fds >= 0 && before.fds >= 0 &&
           static_cast<long>(now.fds) - static_cast<long>(now.routesGiven) ==
               static_cast<long>(before.fds) - static_cast<long>(before.routesGiven);
}

std::string describe(const Usage& usage) {
    std::ostringstream text;
    text << usage.fds << " fds (" << usage.routesGiven << " routes given by the test):";
    for (const std::string& target : usage.fdTargets) text << " " << target;
    text << "; threads:";
    for (const std::string& name : usage.threads) text << " " << name;
    return text.str();
}

// A file that cannot be read, as /proc stacks often cannot without privilege, adds no text, so the
// thread still gets its line.
std::string threadStacks(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ostringstream text;
    for (const std::string& task : entries(proc + "/task")) {
        const std::string dir = proc + "/task/" + task;
        text << task << " " << firstLine(dir + "/comm") << " wchan " << firstLine(dir + "/wchan")
             << "\n";
        std::ifstream stack(dir + "/stack");
        for (std::string line; std::getline(stack, line);) text << "    " << line << "\n";
    }
    return text.str();
}

ServiceState dumpState(const sp<IBinder>& service) {
    ServiceState state;
    int fds[2];
    // Reading starts only after dump() returns, so the text has to fit in the pipe. O_NONBLOCK
    // makes a drained pipe end the read loop even while the host still has its copy of the write
    // end open.
    if (service == nullptr || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return state;
    const status_t status = service->dump(fds[1], {});
    close(fds[1]);
    // The service has written all of it before it answered.
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) state.text.append(buffer, n);
    close(fds[0]);
    // The text read so far stays in the state for failure messages, though valid remains false.
    if (status != NO_ERROR) return state;

    std::map<std::string, std::string> values;
    std::istringstream lines(state.text);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
    }
    // The flags default to false, which looks just like a radio that is off. Requiring all six
    // keys keeps a partial dump from being taken for that.
    for (const char* key : {"device", "poweredOn", "radioOpen", "seeking", "rdsThread", "client"}) {
        if (values.count(key) == 0) return state;
    }
    state.valid = true;
    state.deviceOpen = values["device"] == "open";
    state.poweredOn = values["poweredOn"] == "true";
    state.radioOpen = values["radioOpen"] == "true";
    state.seeking = values["seeking"] == "true";
    state.rdsThread = values["rdsThread"];
    state.client = values["client"];
    return state;
}

bool waitForQuietHost(pid_t pid, const sp<IBinder>& service, Usage* quiet) {
    // Starts empty, so the first reading of a live host cannot match and at least two are needed.
    // *quiet is written only on success.
    Usage last;
    return fmradio::test::waitUntil([&] {
        // Read before the dump, whose own descriptor the host closes around
        // the time it answers, and compared with the reading before.
        const Usage usage = usageOf(pid);
        const bool same = usage.fdTargets == last.fdTargets && usage.threads == last.threads;
        // Stored before the checks, so that a rejected reading still serves as the one the next
        // attempt is compared with.
        last = usage;
        const bool off = isOff(dumpState(service));
        if (!same || !off || poolNamesRepeat(usage) ||
            std::find(usage.fdTargets.begin(), usage.fdTargets.end(), "?") != usage.fdTargets.end()) {
            return false;
        }
        *quiet = usage;
        return true;
    });
}

bool isOff(const ServiceState& state) {
    return state.valid && !state.deviceOpen && !state.poweredOn && !state.radioOpen;
}

bool transitionTableAllows(const ServiceState& state) {
    if (!state.valid) return false;
    // Powered and Receiving hold the device; Transmitting holds it without
    // power; Off and Open-unpowered hold none. Powered without a device, or
    // a device held with neither power nor an open radio, is no state.
    if (state.poweredOn) return state.deviceOpen;
    // Without power, an open radio passes with or without the device. A closed one passes only
    // with the device closed: device open, power off and radio closed gives false.
    return state.radioOpen || !state.deviceOpen;
}

void CountingListener::notify(int event, int arg1, int status, int value) {
    if (hook) hook(false);
    // The accepted codes lie within the 22 counters, and an unknown one returns before it can be
    // used as an index.
    const bool known = event >= 0 && event <= 21 && event != 16 && event != 17 && event != 20;
    if (!known) {
        flag("event " + std::to_string(event));
        return;
    }
    const std::string what = "event " + std::to_string(event) + " status " + std::to_string(status) +
                             " value " + std::to_string(value);
    const bool reportsFrequency = (event == 10 || event == 11 || event == 12) && status == 0;
    const bool alwaysSucceeds = event == 1 || event == 3;
    const bool placeholder =
        (event >= 4 && event <= 8) || event == 13 || event == 14 || event == 15 || event == 18;
    if (arg1 != 0 || (status != 0 && status != 1)) flag(what + " arg1 " + std::to_string(arg1));
    // Bounds are inclusive. Event 10 with status 0 and value 93300 passes; the same value with
    // status 1 is flagged, because a failed call must report 0.
    if (reportsFrequency ? (value < 87500 || value > 108000) : value != 0) flag(what);
    if ((alwaysSucceeds && status != 0) || (placeholder && status != 1)) flag(what);
    // A known event is counted even when it was flagged, so the counters tell how many arrived and
    // wrong() tells whether they were right.
    ++mEvents[event];
    if (status != 0) ++mFailures[event];
}

void CountingListener::sendRdsInfo(const char*, int) {
    flag("sendRdsInfo");
}

void CountingListener::sendRdsRawData(const char* data, int length) {
    if (hook) hook(true);
    if (length == 8) {
        ++mGroups;
    } else if (length == 1 && data[0] == 0) {
        ++mEmptyPackets;
    } else {
        flag("raw data of length " + std::to_string(length));
    }
}

std::string CountingListener::wrong() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mWrong;
}

// Keeps the first complaint only, as later ones may merely follow from it; one event can call this
// several times.
void CountingListener::flag(const std::string& what) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mWrong.empty()) mWrong = what;
}

std::unique_ptr<ServedHost> ServedHost::start(const fmradio::test::TempDir& dir) {
    startBinderPool();
    std::unique_ptr<ServedHost> served(new ServedHost());
    served->mHost = fmradio::test::SimulatedHost::start(dir, "stress.stations");
    if (served->mHost == nullptr) {
        ADD_FAILURE() << "fmradiod did not start";
        return nullptr;
    }
    served->mService = findService();
    if (served->mService == nullptr) {
        ADD_FAILURE() << "fmradioservice not found";
        return nullptr;
    }
    served->mRadio = IFMRadioService::asInterface(served->mService);
    served->mClient = new FMRadioClient();
    served->registerAgain();
    // The chain stops at the first call that fails, and then no baseline is awaited. The session
    // has to come before the baseline so that what the host acquires on first use is part of it.
    const bool ran = served->mRadio->powerOnChip() && served->mRadio->openFMRadio() &&
                     served->mRadio->setFMFreq(kStations[0]) && served->mRadio->closeFMRadio();
    const bool settled = ran && waitForQuietHost(served->pid(), served->mService, &served->mBaseline);
    if (!settled || served->mBaseline.fds <= 0) {
        ADD_FAILURE() << "the first session did not end with the radio off:\n" << served->report();
        return nullptr;
    }
    // Callbacks of the first session went to the earlier listener, so the counts a test sees start
    // at zero.
    served->registerAgain();
    return served;
}

void ServedHost::registerAgain(std::function<void(bool rds)> hook) {
    mListener = new CountingListener();
    // Set before the listener is handed over, since delivering threads read the hook without a
    // lock.
    mListener->hook = std::move(hook);
    mClient->setListener(mListener);
    mRadio->setFMRadioClient(mClient);
}

// Takes one reading without waiting, and reads usage before the dump so that the dump's own
// descriptor is not counted. Pool threads may have grown in number, but the other threads must
// match the baseline name by name.
bool ServedHost::settled() {
    const Usage usage = usageOf(pid());
    const ServiceState state = dumpState(mService);
    return isOff(state) && !state.seeking && state.rdsThread != "running" &&
           sameFdsBesidesRoutes(usage, mBaseline) &&
           threadsBesidesThePool(usage) == threadsBesidesThePool(mBaseline) && !poolNamesRepeat(usage);
}

// Takes fresh readings, which can differ from those a failed settled() judged.
std::string ServedHost::report() {
    return "service state:\n" + dumpState(mService).text +
           "host after the first session: " + describe(mBaseline) +
           "\nhost now: " + describe(usageOf(pid())) + "\n" + threadStacks(pid());
}

std::unique_ptr<fmradio::test::Process> startClient(const fmradio::test::TempDir& dir,
                                                    const std::vector<std::string>& arguments) {
    // Numbers the output files client1, client2 and so on, so clients sharing a directory do not
    // overwrite each other. The counter is a plain int, so calls must not overlap.
    static int clients = 0;
    std::vector<std::string> argv = {STRESS_CLIENT_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string name = dir.path() + "/client" + std::to_string(++clients);
    return fmradio::test::Process::start(argv, fmradio::test::toolsEnvironment(), name + ".out",
                                         name + ".err");
}

bool printed(fmradio::test::Process& process, const std::string& text) {
    return fmradio::test::waitUntil([&] { return process.out().find(text) != std::string::npos; });
}

// The thread starts in the last initialiser, matching its place as last member, so watch() finds
// the slots and the callback ready. The slots are never resized afterwards.
Watchdog::Watchdog(size_t callers, std::chrono::milliseconds bound,
                   std::function<void(const std::string&)> onHang)
    : mBound(bound), mOnHang(std::move(onHang)), mSlots(callers), mThread([this] { watch(); }) {}

Watchdog::~Watchdog() {
    mStop = true;
    mThread.join();
}

// The name goes in before the time: watch() reads them in the opposite order, so a non-zero time
// comes with its name. Only the pointer is kept, so the text must outlive the call, as a literal
// does. Each caller index has one slot and hence one call at a time.
void Watchdog::begin(size_t caller, const char* what) {
    mSlots[caller].what = what;
    mSlots[caller].since = Clock::now().time_since_epoch().count();
}

void Watchdog::end(size_t caller) {
    mSlots[caller].since = 0;
}

std::string Watchdog::hang() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHang;
}

void Watchdog::watch() {
    bool told = false;
    while (!mStop) {
        std::this_thread::sleep_for(20ms);
        if (told) continue;
        const int64_t now = Clock::now().time_since_epoch().count();
        for (size_t i = 0; i < mSlots.size(); ++i) {
            // Copied once, because end() may clear the slot at any moment. With a bound of 5000
            // ms, a start 5100 ms before now is reported; a call begun after now was taken gives a
            // negative age and is skipped.
            const int64_t since = mSlots[i].since;
            if (since == 0 || std::chrono::nanoseconds(now - since) < mBound) continue;
            const char* what = mSlots[i].what;
            std::string hang = "thread " + std::to_string(i) + ": " + (what != nullptr ? what : "?") +
                               " has not returned for " + std::to_string(mBound.count()) + " ms";
            {
                std::lock_guard<std::mutex> lock(mLock);
                mHang = hang;
            }
            told = true;
            // Runs after the lock is released and the text stored, so the callback may call
            // hang(), and a test it unblocks already finds the report.
            if (mOnHang) mOnHang(hang);
            break;
        }
    }
}

}  // namespace fmstress
