// The names in a command that stand for something outside it, made plain
// before the command runs: a preset becomes its frequency, a file to save to
// an absolute path (a session holder runs in a directory of its own). The
// command line and the interactive mode resolve their commands here alike.
#pragma once

#include "fmradio/CommandLine.h"
#include "fmradio/Status.h"

namespace fmradio {

// A word that names no preset is a usage error saying what may stand there;
// a presets file that cannot be read is a failure.
Status resolveCommand(Command* command);

}  // namespace fmradio
