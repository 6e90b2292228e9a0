// `presets`: lists the presets file, and edits it (`presets rm N`,
// `presets mv N M`). It needs neither the service nor a radio.
//
// The list is a row a preset: its number, the frequency, the PI and the PS;
// with --json an object a preset ({"type":"preset","number":1,...}). After
// an edit the file is written anew (its comments go) and the list that
// remains is shown.
#pragma once

#include "fmradio/CommandLine.h"
#include "fmradio/Printer.h"
#include "fmradio/Status.h"

namespace fmradio {

Status runPresets(const Command& command, Printer& printer);

}  // namespace fmradio
