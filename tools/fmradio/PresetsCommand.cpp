/*
 * Lists the saved presets and carries out the two edits on them. The list is loaded, changed in
 * memory and saved as a whole, and the line that confirms an edit is printed after the save has
 * succeeded, so a failed edit reports no success. Both edits and the plain listing end in the same
 * table, which shows the numbers that the next edit has to use.
 */
#include "fmradio/PresetsCommand.h"

#include <unistd.h>

#include <cerrno>

#include "fmradio/Frequency.h"
#include "fmradio/Presets.h"
#include "fmradio/StationTable.h"
#include "fmradio/Text.h"

namespace fmradio {
namespace {

void showPresets(const std::vector<Preset>& presets, const std::string& path, Printer& printer) {
    if (presets.empty()) {
        printer.text("No presets in " + path + " (fmradio scan --save makes them)");
        return;
    }
    printer.text("  #     MHz  PI    PS");
    for (size_t i = 0; i < presets.size(); ++i) {
        const Preset& p = presets[i];
        JsonObject json;
        json.str("type", "preset").num("number", i + 1).num("frequency_khz", p.frequencyKHz);
        p.pi ? json.str("pi", formatPi(*p.pi)) : json.null("pi");
        p.ps.empty() ? json.null("ps") : json.str("ps", p.ps);
        std::string mhz = formatFrequency(p.frequencyKHz);
        // The heading names the unit, so what follows the first blank is cut off.
        mhz = mhz.substr(0, mhz.find(' '));
        printer.result(json, padLeft(std::to_string(i + 1), 3) + "  " + padLeft(mhz, 6) + "  " +
                                 padRight(p.pi ? formatPi(*p.pi) : "-", 4) + "  " +
                                 (p.ps.empty() ? "-" : printable(p.ps)));
    }
}

std::string named(const Preset& preset) {
    return formatFrequency(preset.frequencyKHz) +
           (preset.ps.empty() ? "" : ", " + printable(preset.ps));
}

}  // namespace

Status runPresets(const Command& command, Printer& printer) {
    const std::string path = defaultPresetsPath();
    if (path.empty()) return Status::failed("no presets file: HOME is not set");
    std::vector<Preset> presets;
    // ENOENT alone counts as an empty list, which may be shown but not edited. Any other failure
    // goes on to loadPresets to be reported there.
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        if (command.presetAction != Command::PresetAction::List)
            return Status::usage("there are no presets: " + path +
                                 " does not exist (fmradio scan --save makes it)");
    } else if (Status status = loadPresets(path, &presets); !status.isOk()) {
        return status;
    }
    switch (command.presetAction) {
        case Command::PresetAction::List: break;
        case Command::PresetAction::Remove: {
            // The copy keeps the removed preset for the message; its index is valid there because
            // removePreset has checked the number by then.
            const std::vector<Preset> before = presets;
            if (Status status = removePreset(&presets, command.presetNumber); !status.isOk())
                return status;
            if (Status status = savePresets(path, presets); !status.isOk()) return status;
            printer.text("Removed preset " + std::to_string(command.presetNumber) + " (" +
                         named(before[command.presetNumber - 1]) + ")");
            break;
        }
        case Command::PresetAction::Move:
            if (Status status = movePreset(&presets, command.presetNumber, command.presetTo);
                !status.isOk())
                return status;
            if (Status status = savePresets(path, presets); !status.isOk()) return status;
            // After the move the preset stands at presetTo, so it is looked up there and not under
            // its old number.
            printer.text("Moved preset " + std::to_string(command.presetNumber) + " (" +
                         named(presets[command.presetTo - 1]) + ") to " +
                         std::to_string(command.presetTo));
            break;
    }
    showPresets(presets, path, printer);
    return Status::ok();
}

}  // namespace fmradio
