// Frames made by hand and written straight to a service's socket, as a
// hostile or careless peer would, and what comes back.
#pragma once

#include <cstdint>
#include <vector>

#include "Frame.h"

namespace android {

// A two-way ping with call id `id`.
FrameHeader ping(uint32_t id = 1);
// A frame whose sizes are those of `data` and `objects`, unless `edit`
// changes them afterwards.
std::vector<uint8_t> frame(FrameHeader h, std::vector<uint8_t> data = {},
                           std::vector<FrameObject> objects = {}, void (*edit)(FrameHeader*) = nullptr);
FrameHeader with(FrameHeader h, void (*edit)(FrameHeader*));

// A connection to the service published as `name` in the test directory;
// -1 where refused.
int connectRaw(const char* name);
// Sends `bytes` with `fdCount` fds that name this process's standard error.
bool sendRaw(int fd, const std::vector<uint8_t>& bytes, int fdCount);
// Sends `bytes` with exactly these fds (kept open here).
bool sendWithFds(int fd, const std::vector<uint8_t>& bytes, const std::vector<int>& fds);
// What the other end sent next, waiting at most `boundMs`: a frame, or
// nothing when it closed (or nothing came: *closed false then).
std::vector<uint8_t> receiveRaw(int fd, bool* closed, int boundMs = 60 * 1000);
// The header of a received frame (zeroed where it is shorter).
FrameHeader headerOf(const std::vector<uint8_t>& bytes);

}  // namespace android
