// The interactive mode: commands read line by line from standard input, all
// on one open radio. A prompt is shown when standard input is a terminal.
// Ends at quit, at the end of input or at a Ctrl-C at the prompt (a Ctrl-C
// during a command stops only that command), then lets go of the radio, which
// the service closes.
#pragma once

#include "fmradio/Session.h"
#include "fmradio/Status.h"

namespace fmradio {

// Fails when the radio could not be opened, or, with an empty
// message (each was reported as it happened), when a command failed.
Status runInteractive(Session& session);

}  // namespace fmradio
