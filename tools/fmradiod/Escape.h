// Text from the command line or a file, made safe to echo to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace fmradiod {

// `text` with every control byte (and DEL) written as \xNN, so that what a
// file or an argument holds cannot move the cursor or change the terminal.
std::string escaped(std::string_view text);

}  // namespace fmradiod
