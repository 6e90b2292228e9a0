// Presets: the stations a scan saved, for play and tune to name.
//
// A presets file holds one station a line, its fields separated by tabs:
// the frequency in kHz, the PI ("D302", or "-") and the PS (may be empty):
//
//     88900	D302	POP 889
//
// Lines starting with '#' and blank lines are skipped. The default file is
// $XDG_CONFIG_HOME/fmradio/presets, or ~/.config/fmradio/presets.
//
// A command names a preset by its number (1 for the first line), or by its
// PS, compared without regard to case and blanks at either end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fmradio/StationTable.h"
#include "fmradio/Status.h"

namespace fmradio {

struct Preset {
    uint32_t frequencyKHz = 0;
    std::optional<uint16_t> pi;
    std::string ps;
};

// The default file; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string defaultPresetsPath();

// Files larger than this are no presets file.
constexpr size_t kMaxPresetsBytes = 64 * 1024;

Status loadPresets(const std::string& path, std::vector<Preset>* presets);
// Replaces the file as a whole (a new file renamed over it), making its
// directory where missing.
Status savePresets(const std::string& path, const std::vector<Preset>& presets);
Status savePresets(const std::string& path, const std::vector<Station>& stations);

// The presets of the stations a scan found, in its order.
std::vector<Preset> presetsOf(const std::vector<Station>& stations);

// The text of a file, and back. Pure.
std::vector<Preset> parsePresets(const std::string& text);
std::string formatPresets(const std::vector<Preset>& presets);

// The frequency of the preset `name` (a number or a PS) names, or, where
// there is none, a usage error that says what a word there may be and lists
// the names close to `name`. Pure.
Status findPreset(const std::vector<Preset>& presets, const std::string& name, const std::string& path,
                  uint32_t* kHz);

// The names of `presets` that `name` may have been meant as: those that
// start with it or hold it, and those a typo or two away, case aside. Pure.
std::vector<std::string> closePresetNames(const std::vector<Preset>& presets, const std::string& name);

// `presets rm N` and `presets mv N M`: the list without preset `number` (1
// for the first), or with it moved to `to`, the others closing up. A usage
// error where a number names no preset. Pure.
Status removePreset(std::vector<Preset>* presets, size_t number);
Status movePreset(std::vector<Preset>* presets, size_t number, size_t to);

}  // namespace fmradio
