// What a process on the kernel driver does with a transaction that the
// driver passes on but our side does not take: written here with raw
// BINDER_WRITE_READ on the test process's own fd, as a foreign client would.
#include <binder/BinderDriver.h>
#include <binder/BpBinder.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <cstring>
#include <vector>

#include "Peer.h"
#include "TestService.h"
#include "TransportSupport.h"
#include "kernel/BinderUapi.h"
#include "kernel/KernelDriver.h"

namespace android {
namespace {

void put(std::vector<uint8_t>* out, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + size);
}

// Sends one transaction of `data` with one object at `offset` to `handle`
// and returns the reply's status (TF_STATUS_CODE), or NO_ERROR for a reply
// with data; handles the references the driver asks this thread to take.
status_t rawCall(uint32_t handle, uint32_t code, const std::vector<uint8_t>& data,
                 binder_size_t offset) {
    const int fd = KernelDriver::self()->fd();
    binder_transaction_data tr{};
    tr.target.handle = handle;
    tr.code = code;
    tr.flags = TF_ACCEPT_FDS;
    tr.data_size = data.size();
    tr.offsets_size = sizeof(offset);
    tr.data.ptr.buffer = reinterpret_cast<uintptr_t>(data.data());
    tr.data.ptr.offsets = reinterpret_cast<uintptr_t>(&offset);
    std::vector<uint8_t> out;
    const uint32_t transaction = BC_TRANSACTION;
    put(&out, &transaction, sizeof(transaction));
    put(&out, &tr, sizeof(tr));
    for (int rounds = 0; rounds < 64; ++rounds) {
        uint8_t in[256];
        binder_write_read bwr{};
        bwr.write_size = out.size();
        bwr.write_buffer = reinterpret_cast<uintptr_t>(out.data());
        bwr.read_size = sizeof(in);
        bwr.read_buffer = reinterpret_cast<uintptr_t>(in);
        if (ioctl(fd, BINDER_WRITE_READ, &bwr) < 0) return -errno;
        out.clear();
        for (size_t at = 0; at + sizeof(uint32_t) <= bwr.read_consumed;) {
            uint32_t command;
            memcpy(&command, in + at, sizeof(command));
            const uint8_t* payload = in + at + sizeof(command);
            at += sizeof(command) + _IOC_SIZE(command);
            if (command == BR_INCREFS || command == BR_ACQUIRE) {
                const uint32_t done = command == BR_INCREFS ? BC_INCREFS_DONE : BC_ACQUIRE_DONE;
                put(&out, &done, sizeof(done));
                put(&out, payload, sizeof(binder_ptr_cookie));
            } else if (command == BR_REPLY) {
                binder_transaction_data reply;
                memcpy(&reply, payload, sizeof(reply));
                int32_t status = NO_ERROR;
                if ((reply.flags & TF_STATUS_CODE) != 0) {
                    memcpy(&status, reinterpret_cast<const void*>(reply.data.ptr.buffer),
                           sizeof(status));
                }
                const uint32_t free = BC_FREE_BUFFER;
                const binder_uintptr_t buffer = reply.data.ptr.buffer;
                put(&out, &free, sizeof(free));
                put(&out, &buffer, sizeof(buffer));
                bwr = binder_write_read{};
                bwr.write_size = out.size();
                bwr.write_buffer = reinterpret_cast<uintptr_t>(out.data());
                if (ioctl(fd, BINDER_WRITE_READ, &bwr) < 0) return -errno;
                return status;
            } else if (command == BR_DEAD_REPLY || command == BR_FAILED_REPLY) {
                return command == BR_DEAD_REPLY ? DEAD_OBJECT : FAILED_TRANSACTION;
            }
        }
    }
    return TIMED_OUT;
}

TEST(HostileKernelTest, AnObjectOfAKindNotTakenGetsAFailedReplyAndTheServiceGoesOn) {
    if (binderDriver() != BinderDriver::kKernel) {
        GTEST_SKIP() << "runs on the kernel's binder driver only, here " << binderDriverDescription();
    }
    Peer server({"serve", "test.hostile"});
    sp<IBinder> service = startServer(server, "test.hostile");
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->remoteBinder(), nullptr);

    // A weak binder, which reaches the service as a weak handle: no kind a
    // parcel carries. Its node is made up, and never one of our objects.
    Parcel token;
    request(&token);
    std::vector<uint8_t> data(token.data(), token.data() + token.dataSize());
    const binder_size_t offset = data.size();
    flat_binder_object weak{};
    weak.hdr.type = BINDER_TYPE_WEAK_BINDER;
    weak.binder = 0x5a5a0;
    weak.cookie = 0x5a5a0;
    put(&data, &weak, sizeof(weak));
    EXPECT_EQ(BAD_VALUE, rawCall(static_cast<uint32_t>(service->remoteBinder()->handle()), kIdentity,
                                 data, offset));

    Parcel reply;
    EXPECT_EQ(NO_ERROR, call(service, kIdentity, &reply));
    EXPECT_EQ(getpid(), reply.readInt32());
}

}  // namespace
}  // namespace android
