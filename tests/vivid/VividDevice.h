// Direct access to vivid's radio receiver at /dev/radio0, beside the
// service: what the device itself says, to check what the service did.
//
// Each call opens the device anew and closes it again; none of them reads
// RDS, so none takes vivid's RDS from the file that has it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vivid {

constexpr const char* kRadioPath = "/dev/radio0";

// Whether /dev/radio0 is vivid's radio receiver; else the reason in *why.
bool isVivid(std::string* why);

// vivid's "Radio HW Seek Mode": 0 bounded (its default), 1 wrap-around,
// 2 both; -1 where it cannot be read.
int seekMode();
bool setSeekMode(int mode);

// The tuned frequency in kHz (vivid counts in 62.5 Hz units), or 0.
unsigned frequencyKHz();
// Tunes directly, in kHz.
bool tuneKHz(unsigned kHz);
// The mute control (0 or 1), or -1.
int muted();
// VIDIOC_G_TUNER's audmode (V4L2_TUNER_MODE_MONO or _STEREO), or -1.
int audioMode();

// How many descriptors of process `pid` refer to /dev/radio0.
int descriptorsOnRadio(pid_t pid);
// How many descriptors process `pid` holds.
int openDescriptors(pid_t pid);

}  // namespace vivid
