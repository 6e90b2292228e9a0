/*
 * Turns a relative save path into an absolute one and a preset's name into its frequency, changing
 * the command in place and returning early where a name cannot be resolved.
 */
#include "fmradio/ResolveCommand.h"

#include <unistd.h>

#include <cerrno>

#include "fmradio/Presets.h"
#include "fmradio/Text.h"

namespace fmradio {

Status resolveCommand(Command* command) {
    if (command->save && !command->saveTo.empty() && command->saveTo[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return Status::failed("cannot tell the current directory");
        command->saveTo = std::string(cwd) + "/" + command->saveTo;
    }
    if (command->preset.empty()) return Status::ok();
    const std::string neither =
        "'" + printable(command->preset) + "' is neither a frequency (such as 98.1) nor a preset";
    const std::string path = defaultPresetsPath();
    if (path.empty()) return Status::usage(neither + ": there is no presets file, as HOME is not set");
    // Only a missing file is a usage error here; after any other access error the code goes on to
    // loadPresets, whose status is returned.
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        return Status::usage(neither + ": there is no presets file " + path +
                             " yet (fmradio scan --save makes one)");
    }
    std::vector<Preset> presets;
    if (Status status = loadPresets(path, &presets); !status.isOk()) return status;
    if (Status status = findPreset(presets, command->preset, path, &command->frequencyKHz);
        !status.isOk())
        return status;
    command->hasFrequency = true;
    // With the name gone, resolving the same command again leaves the frequency as it is.
    command->preset.clear();
    return Status::ok();
}

}  // namespace fmradio
