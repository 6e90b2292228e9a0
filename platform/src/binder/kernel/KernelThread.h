// KernelThread: one thread's conversation with the kernel's binder driver.
//
// Commands (BC_*) are gathered in the thread's write buffer and go to the
// driver with the next BINDER_WRITE_READ; what the driver returns (BR_*) is
// read into the thread's read buffer and handled in order. A thread that
// waits for its reply handles whatever else the driver gives it meanwhile:
// the references of nodes it sends (queued to it by the driver), and a
// nested call from the process it called, which the driver delivers to the
// waiting thread.
//
// Every buffer the driver delivers is copied into a Parcel and given back
// with BC_FREE_BUFFER at once. Received transactions are checked
// (KernelParcel) before anything runs; a bad one is refused with a failed
// reply and logged.
//
// Not thread-safe: one per thread (self()), used by that thread alone, and
// kept until the thread ends (the main thread's, for good).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BinderUapi.h"

#include <binder/Parcel.h>
#include <utils/Errors.h>

namespace android {

class KernelDriver;

class KernelThread {
public:
    static KernelThread& self();

    // A call to `handle`; one-way where `reply` is null.
    [[nodiscard]] status_t transact(KernelDriver& driver, uint32_t handle, uint32_t code,
                                    const Parcel& data, Parcel* reply, uint32_t flags);
    // Queues a command with its payload for the next write.
    void queue(uint32_t command, const void* payload, size_t size);
    // Writes what is queued without reading (a proxy's release, say).
    void flush(KernelDriver& driver);
    // Serves as a looper for the life of the process.
    [[noreturn]] void loop(KernelDriver& driver, bool isMain);

private:
    KernelThread();
    ~KernelThread();
    // At the end of a thread: writes what it still holds, and goes.
    static void threadEnded(void* thread);
    // One BINDER_WRITE_READ: writes what is queued, and reads where `read`
    // and nothing read before is left.
    [[nodiscard]] status_t talk(KernelDriver& driver, bool read);
    // Waits for the end of a transaction or reply sent: a reply (into
    // `reply`) or, where `reply` is null, its completion.
    [[nodiscard]] status_t waitForResponse(KernelDriver& driver, Parcel* reply);
    // Takes the next command and its payload from the read buffer; false
    // where what is left is shorter than the command says.
    bool next(uint32_t* command, const uint8_t** payload);
    void execute(KernelDriver& driver, uint32_t command, const uint8_t* payload);
    void runTransaction(KernelDriver& driver, const binder_transaction_data& tr);
    [[nodiscard]] status_t sendReply(KernelDriver& driver, const Parcel& reply, status_t status);
    void freeBuffer(const binder_transaction_data& tr);
    [[noreturn]] static void park();

    std::vector<uint8_t> mOut;
    uint8_t mIn[256];
    size_t mInPos = 0;
    size_t mInSize = 0;
    bool mLooper = false;
};

}  // namespace android
