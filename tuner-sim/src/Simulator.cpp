#include <tuner-sim/Simulator.h>

#include "Device.h"

namespace tunersim {

Simulator::Simulator() : mDevice(std::make_unique<Device>()) {}

Simulator& Simulator::instance() {
    // Never destroyed: libc entry points may run during and after static
    // destruction.
    static Simulator* const simulator = new Simulator();
    return *simulator;
}

Simulator::Device& Simulator::device() {
    return *mDevice;
}

void Simulator::enable() {
    mDevice->setEnabled(true);
}
void Simulator::disable() {
    mDevice->setEnabled(false);
}
bool Simulator::enabled() const {
    return gSimulatorEnabled.load();
}
void Simulator::reset() {
    mDevice->reset();
}

bool Simulator::setSettings(const Settings& settings) {
    return mDevice->setSettings(settings);
}
Settings Simulator::settings() const {
    return mDevice->settings();
}

StationStatus Simulator::setStations(std::vector<Station> stations) {
    return mDevice->setStations(std::move(stations));
}

StationStatus Simulator::loadStations(const std::string& path) {
    std::vector<Station> stations;
    StationStatus status = readStationFile(path, &stations);
    if (!status.ok()) return status;
    return mDevice->setStations(std::move(stations));
}

std::vector<Station> Simulator::stations() const {
    return mDevice->stations();
}
TunerState Simulator::state() const {
    return mDevice->state();
}
size_t Simulator::openFiles() const {
    return mDevice->openFiles();
}

void Simulator::failRequest(unsigned long request, int error, Repeat repeat) {
    mDevice->failRequest(request, error, repeat);
}
void Simulator::failOpen(int error, Repeat repeat) {
    mDevice->failOpen(error, repeat);
}
void Simulator::holdSeeks() {
    mDevice->holdSeeks();
}
void Simulator::releaseSeeks() {
    mDevice->releaseSeeks();
}
void Simulator::markBlocks(unsigned groups, uint8_t blockMask, uint8_t flags) {
    mDevice->markBlocks(groups, blockMask, flags);
}
void Simulator::markRandomBlocks(double probability, uint8_t flags, uint32_t seed) {
    mDevice->markRandomBlocks(probability, flags, seed);
}
void Simulator::clearFaults() {
    mDevice->clearFaults();
}

size_t Simulator::injectRead(const std::vector<uint8_t>& bytes) {
    return mDevice->injectRead(bytes);
}
size_t Simulator::stepRds(unsigned groups) {
    return mDevice->stepRds(groups);
}

std::vector<JournalEntry> Simulator::journal() const {
    return mDevice->journal();
}

std::vector<JournalEntry> Simulator::requests(unsigned long request) const {
    std::vector<JournalEntry> matching;
    for (JournalEntry& entry : mDevice->journal()) {
        if (entry.kind == JournalEntry::Kind::Request && entry.request == request) {
            matching.push_back(std::move(entry));
        }
    }
    return matching;
}

void Simulator::clearJournal() {
    mDevice->clearJournal();
}

bool Simulator::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    return mDevice->waitUntil(condition, bound);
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
