// The wire table of IFMRadioService, written out independently of the code:
// for each transaction code, the int32 arguments that follow the token, the
// operation they must reach and how to make that call on an IFMRadioService.
// Arguments differ from row to row; unsigned and enumeration arguments are
// negative as int32, so any conversion on the way shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Recorders.h"
#include "interfaces/IFMRadioService.h"

namespace android::test {

struct ServiceOperation {
    uint32_t code;
    const char* name;
    std::vector<int32_t> args;  // in wire order, which is also argument order
    bool returnsResult;
    // Calls the operation with `args`; the result of a void operation is false.
    bool (*call)(IFMRadioService& service, const std::vector<int32_t>& args);

    friend std::ostream& operator<<(std::ostream& os, const ServiceOperation& op) {
        return os << op.code << " " << op.name;
    }
};

using Args = std::vector<int32_t>;

inline unsigned int u(int32_t value) {
    return static_cast<unsigned int>(value);
}

inline const std::vector<ServiceOperation> kServiceOperations = {
    {1, "powerOnChip", {}, true, [](IFMRadioService& s, const Args&) { return s.powerOnChip(); }},
    {2, "powerOffChip", {}, true, [](IFMRadioService& s, const Args&) { return s.powerOffChip(); }},
    {3,
     "setFMRadioClient",
     {},
     false,
     [](IFMRadioService& s, const Args&) {
         s.setFMRadioClient(nullptr);
         return false;
     }},
    {4, "openFMRadio", {}, true, [](IFMRadioService& s, const Args&) { return s.openFMRadio(); }},
    {5, "closeFMRadio", {}, true, [](IFMRadioService& s, const Args&) { return s.closeFMRadio(); }},
    {6, "getFMBand", {}, true, [](IFMRadioService& s, const Args&) { return s.getFMBand(); }},
    {7,
     "setFMBand",
     {-7},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMBand(static_cast<RADIO_BAND>(a[0])); }},
    {8, "getFMAudioMode", {}, true, [](IFMRadioService& s, const Args&) { return s.getFMAudioMode(); }},
    {9,
     "setFMAudioMode",
     {-9},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMAudioMode(static_cast<AUDIO_MODE>(a[0])); }},
    {10, "isMuteFM", {}, true, [](IFMRadioService& s, const Args&) { return s.isMuteFM(); }},
    {11,
     "setFMMute",
     {-11},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMMute(static_cast<MUTE_MODE>(a[0])); }},
    {12, "getFMFreq", {}, true, [](IFMRadioService& s, const Args&) { return s.getFMFreq(); }},
    {13,
     "setFMFreq",
     {-98100},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMFreq(u(a[0])); }},
    {14,
     "seekFM",
     {-14, 0x7ffffff1},
     true,
     [](IFMRadioService& s, const Args& a) {
         return s.seekFM(a[0], static_cast<SEEK_DIRECTION>(a[1]));
     }},
    {15, "stopSeekFM", {}, true, [](IFMRadioService& s, const Args&) { return s.stopSeekFM(); }},
    {16, "getFMVolume", {}, true, [](IFMRadioService& s, const Args&) { return s.getFMVolume(); }},
    {17,
     "setFMVolume",
     {-17},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMVolume(u(a[0])); }},
    {18,
     "getFMRssiLevel",
     {},
     true,
     [](IFMRadioService& s, const Args&) { return s.getFMRssiLevel(); }},
    {19,
     "setFMRssiThreshold",
     {-19},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMRssiThreshold(u(a[0])); }},
    {20,
     "setEmphasisFilter",
     {-20},
     true,
     [](IFMRadioService& s, const Args& a) {
         return s.setEmphasisFilter(static_cast<EMPHASIS_FILTER>(a[0]));
     }},
    {21, "openFMRadioTx", {}, true, [](IFMRadioService& s, const Args&) { return s.openFMRadioTx(); }},
    {22, "enableRds", {}, true, [](IFMRadioService& s, const Args&) { return s.enableRds(); }},
    {23, "disableRds", {}, true, [](IFMRadioService& s, const Args&) { return s.disableRds(); }},
    {24,
     "setAntenna",
     {-24},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setAntenna(u(a[0])); }},
    {25,
     "setFMOutputMode",
     {-25},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setFMOutputMode(u(a[0])); }},
    {26,
     "setRdsCallback",
     {INT32_MIN},
     true,
     [](IFMRadioService& s, const Args& a) { return s.setRdsCallback(u(a[0])); }},
};

// The operation as RecordingService records it.
inline Operation expectedOperation(const ServiceOperation& op) {
    Operation expected{op.name, {}};
    for (int32_t arg : op.args) expected.args.push_back(static_cast<uint32_t>(arg));
    return expected;
}

// A gtest parameter name: "Code07_setFMBand".
inline std::string caseName(const ServiceOperation& op) {
    return (op.code < 10 ? "Code0" : "Code") + std::to_string(op.code) + "_" + op.name;
}

}  // namespace android::test
