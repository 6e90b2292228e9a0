// Control: the fixed-size messages a benchmark and its children exchange on
// their control channel (SOCK_SEQPACKET, one message per packet). What the
// fields mean is up to each role; `op` names the request and the reply
// repeats it.
//
// The channel is never on a timed path: a role takes the times it reports
// itself, before it answers.
#pragma once

#include <cstdint>

namespace fmbench {

struct Message {
    uint32_t op = 0;
    uint32_t count = 0;
    int64_t a = 0;
    int64_t b = 0;
};

// False once the peer has gone or the channel failed.
bool sendMessage(int fd, const Message& message);
bool receiveMessage(int fd, Message* message);
// Sends `request` and waits for the reply, which must repeat its op.
bool exchange(int fd, const Message& request, Message* reply);

}  // namespace fmbench
