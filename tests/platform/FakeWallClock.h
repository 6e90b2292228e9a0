// A wall clock that tests can set off by any amount.
//
// This test binary defines clock_gettime itself, which takes the place of the
// C library's for every caller in the process, the platform library included.
// It answers from the kernel, adding the chosen offset to CLOCK_REALTIME only,
// and counts the queries per clock so a test can see that it is in effect.
#pragma once

#include <ctime>

namespace fake_clock {

void setWallClockOffset(time_t seconds);
int monotonicQueries();

}  // namespace fake_clock
