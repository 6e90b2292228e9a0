// BoundedSeek: a seek that goes round the band on a tuner whose hardware
// seek stops at the band's edge (V4L2_TUNER_CAP_HWSEEK_BOUNDED without
// _WRAP, which refuses wrap_around 1).
//
// It finds what a wrapping seek finds. Each seek is the request a wrapping
// seek would send, with wrap_around 0:
// 1. from where the tuner is; a station found ends the search;
// 2. at the band's edge (ENODATA), on once from the opposite edge: tuned
//    there, seek again in the same direction;
// 3. that seek passes over a station on the edge frequency itself, which a
//    wrapping seek would reach first, so from where it ended (or from the
//    near edge, when it found nothing) one seek back towards the edge: a
//    station it finds is that one;
// 4. a station reached only at or past where the search began is the one it
//    started on: the band holds no other.
// A seek the driver accepts but that leaves the frequency where it was ends
// the search where it began, as a first seek that does not move does. A
// search that finds nothing goes back to where it began.
//
// Requests go to `fd` (a duplicate of the radio's descriptor) and block as
// the driver's seek does; no lock is taken.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>

namespace android {

// The tuner's `capability` (VIDIOC_G_TUNER) has HWSEEK_BOUNDED without _WRAP.
bool seeksOnlyBounded(uint32_t capability);

// Searches in the direction of `request`, a seek as a wrapping tuner gets it.
// 0 with the tuner on the station found (or where it began, after a seek
// that did not move), ENODATA when the band holds no other station, else
// the errno of the request that failed. Edges in tuner units.
int boundedSeek(int fd, const v4l2_hw_freq_seek& request, uint32_t lowestUnits, uint32_t highestUnits);

}  // namespace android
