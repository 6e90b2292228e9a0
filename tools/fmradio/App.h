// fmradio as a whole: the command line in, the exit status out.
#pragma once

namespace fmradio {

// 0 on success, 1 when the service or the tuner failed, 2 for a bad command
// line, 130 when interrupted (see usage()).
int runFmradio(int argc, const char* const* argv);

}  // namespace fmradio
