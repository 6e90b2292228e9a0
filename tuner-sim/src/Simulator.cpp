#include <tuner-sim/Simulator.h>

#include "Device.h"

namespace tunersim {

Simulator::Simulator() : device_(std::make_unique<Device>()) {}

Simulator& Simulator::instance() {
    // Never destroyed: libc entry points may run during and after static
    // destruction.
    static Simulator* const simulator = new Simulator();
    return *simulator;
}

Simulator::Device& Simulator::device() { return *device_; }


void Simulator::enable() { device_->setEnabled(true); }
void Simulator::disable() { device_->setEnabled(false); }
bool Simulator::enabled() const { return gSimulatorEnabled.load(); }
void Simulator::reset() { device_->reset(); }

bool Simulator::setSettings(const Settings& settings) { return device_->setSettings(settings); }
Settings Simulator::settings() const { return device_->settings(); }

StationStatus Simulator::setStations(std::vector<Station> stations) {
    return device_->setStations(std::move(stations));
}

StationStatus Simulator::loadStations(const std::string& path) {
    std::vector<Station> stations;
    StationStatus status = readStationFile(path, &stations);
    if (!status.ok()) return status;
    return device_->setStations(std::move(stations));
}

std::vector<Station> Simulator::stations() const { return device_->stations(); }
TunerState Simulator::state() const { return device_->state(); }
size_t Simulator::openFiles() const { return device_->openFiles(); }

void Simulator::failRequest(unsigned long request, int error, Repeat repeat) {
    device_->failRequest(request, error, repeat);
}
void Simulator::failOpen(int error, Repeat repeat) { device_->failOpen(error, repeat); }
void Simulator::holdSeeks() { device_->holdSeeks(); }
void Simulator::releaseSeeks() { device_->releaseSeeks(); }
void Simulator::markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags) {
    device_->markBlocks(groups, blockMask, flags);
}
void Simulator::markRandomBlocks(double probability, uint8_t flags, uint32_t seed) {
    device_->markRandomBlocks(probability, flags, seed);
}
void Simulator::clearFaults() { device_->clearFaults(); }

size_t Simulator::injectRead(const std::vector<uint8_t>& bytes) { return device_->injectRead(bytes); }
size_t Simulator::stepRds(unsigned groups) { return device_->stepRds(groups); }

std::vector<JournalEntry> Simulator::journal() const { return device_->journal(); }

std::vector<JournalEntry> Simulator::requests(unsigned long request) const {
    std::vector<JournalEntry> matching;
    for (JournalEntry& entry : device_->journal()) {
        if (entry.kind == JournalEntry::Kind::Request && entry.request == request) {
            matching.push_back(std::move(entry));
        }
    }
    return matching;
}

void Simulator::clearJournal() { device_->clearJournal(); }

bool Simulator::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    return device_->waitUntil(condition, bound);
}

bool Simulator::waitForJournal(size_t entries, std::chrono::milliseconds bound) {
    return waitUntil([&] { return journal().size() >= entries; }, bound);
}

bool Simulator::waitForRds(bool on, std::chrono::milliseconds bound) {
    return waitUntil([&] { return state().rdsOn == on; }, bound);
}

bool Simulator::waitForOpenFiles(size_t count, std::chrono::milliseconds bound) {
    return waitUntil([&] { return openFiles() == count; }, bound);
}

bool Simulator::waitForHeldSeek(std::chrono::milliseconds bound) {
    return waitUntil([&] { return state().seeksHeld > 0; }, bound);
}

}  // namespace tunersim
