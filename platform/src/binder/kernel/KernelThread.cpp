// Runs one thread's conversation with the binder driver. Commands to the driver collect in mOut;
// talk() exchanges them for a batch of the driver's commands in mIn, which next() cuts into single
// ones. waitForResponse() picks out those that end a send and gives the rest to execute(), which
// may run a transaction and so enter waitForResponse() again on the same buffers. Pool threads run
// the same cycle in loop(). As queued commands wait for the next talk(), flush() is there for
// those that cannot.
#define LOG_TAG "binder"

#include "KernelThread.h"

#include "../ErrnoText.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <binder/HostExtensions.h>
#include <binder/IPCThreadState.h>
#include <log/log.h>

#include "KernelDriver.h"
#include "KernelParcel.h"

namespace android {

namespace {

binder_uintptr_t addressOf(const void* p) {
    return static_cast<binder_uintptr_t>(reinterpret_cast<uintptr_t>(p));
}

// The transaction data for `out`, to `handle` (a reply names no target).
binder_transaction_data transactionOf(uint32_t handle, uint32_t code, uint32_t flags,
                                      const KernelParcel::Outgoing& out) {
    binder_transaction_data tr{};
    tr.target.handle = handle;
    tr.code = code;
    tr.flags = flags;
    tr.data_size = out.data.size();
    tr.offsets_size = out.offsets.size() * sizeof(binder_size_t);
    tr.data.ptr.buffer = addressOf(out.data.data());
    tr.data.ptr.offsets = addressOf(out.offsets.data());
    return tr;
}

}  // namespace

namespace {

thread_local KernelThread* tThread = nullptr;
pthread_key_t gThreadKey;

}  // namespace

KernelThread& KernelThread::self() {
    // A proxy may go in a static destructor, after the thread_local objects
    // of the main thread: the state lives on the heap, and only a thread
    // that ends (pthread_exit or a return, never exit()) gives it back.
    if (tThread == nullptr) {
        // The key is made once for the whole process, by the first thread to come here. If that
        // fails, threads still work, but their state is not given back when they end.
        static const bool keyed = pthread_key_create(&gThreadKey, threadEnded) == 0;
        tThread = new KernelThread();
        if (keyed) pthread_setspecific(gThreadKey, tThread);
    }
    return *tThread;
}

void KernelThread::threadEnded(void* thread) {
    // Cleared before the delete, so that a later destructor on this thread that calls self() gets
    // a new state and not the freed one.
    tThread = nullptr;
    delete static_cast<KernelThread*>(thread);
}

KernelThread::KernelThread() {
    mOut.reserve(256);
}

KernelThread::~KernelThread() {
    // A buffer freed last, say, is written when the thread ends.
    if (KernelDriver* driver = KernelDriver::self(); driver != nullptr) flush(*driver);
}

// Only appends the command number and its payload to mOut; the driver sees nothing before the next
// talk(). The order of queue() calls is the order in which the driver carries them out.
void KernelThread::queue(uint32_t command, const void* payload, size_t size) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&command);
    mOut.insert(mOut.end(), bytes, bytes + sizeof(command));
    const auto* body = static_cast<const uint8_t*>(payload);
    if (size > 0) mOut.insert(mOut.end(), body, body + size);
}

// Writes what is queued and, if `read` is set and mIn is used up, waits in the same call for new
// commands. While mIn still holds unread commands it does not read, since that would overwrite
// them; with nothing to write either, it returns at once.
status_t KernelThread::talk(KernelDriver& driver, bool read) {
    binder_write_read bwr{};
    bwr.write_size = mOut.size();
    bwr.write_buffer = addressOf(mOut.data());
    const bool reading = read && mInPos >= mInSize;
    if (reading) {
        bwr.read_size = sizeof(mIn);
        bwr.read_buffer = addressOf(mIn);
    }
    if (bwr.write_size == 0 && bwr.read_size == 0) return NO_ERROR;
    int result;
    // An interrupted call goes on where the driver stopped: it counts what it
    // consumed of both buffers in bwr.
    do {
        result = ioctl(driver.fd(), BINDER_WRITE_READ, &bwr);
    } while (result < 0 && errno == EINTR);
    const int error = result < 0 ? errno : 0;
    // Removes only what the driver took; after an error the rest stays queued for the next call.
    mOut.erase(mOut.begin(), mOut.begin() + static_cast<ptrdiff_t>(bwr.write_consumed));
    if (reading && bwr.read_consumed > 0) {
        mInPos = 0;
        mInSize = bwr.read_consumed;
    }
    if (error != 0) {
        ALOGE("BINDER_WRITE_READ on %s: %s", driver.device().c_str(), errnoText(error).c_str());
        return -error;
    }
    return NO_ERROR;
}

// Hands out the next command of mIn, or false when the batch is used up. `payload` points into mIn
// without any alignment, and the next read overwrites it, so callers copy it out with memcpy
// first.
bool KernelThread::next(uint32_t* command, const uint8_t** payload) {
    if (mInSize - mInPos < sizeof(uint32_t)) {
        // Skipping the remainder makes talk() read again; otherwise it would take mIn for unread
        // and never fetch more.
        mInPos = mInSize;
        return false;
    }
    memcpy(command, mIn + mInPos, sizeof(*command));
    // The command number itself encodes its payload's size. A payload of 16 bytes, for one, moves
    // mInPos by 4 + 16 = 20.
    const size_t size = _IOC_SIZE(*command);
    if (mInSize - mInPos - sizeof(uint32_t) < size) {
        ALOGE("driver's command %#x cut short; dropped", *command);
        mInPos = mInSize;
        return false;
    }
    *payload = mIn + mInPos + sizeof(uint32_t);
    mInPos += sizeof(uint32_t) + size;
    return true;
}

// An error is dropped here: what the driver did not take stays in mOut and goes out with the next
// talk().
void KernelThread::flush(KernelDriver& driver) {
    (void)talk(driver, false);
}

status_t KernelThread::transact(KernelDriver& driver, uint32_t handle, uint32_t code,
                                const Parcel& data, Parcel* reply, uint32_t flags) {
    KernelParcel::Outgoing out;
    status_t err = KernelParcel::flatten(driver, data, &out);
    if (err == NO_ERROR) {
        const bool oneway = (flags & TF_ONE_WAY) != 0;
        const binder_transaction_data tr =
            transactionOf(handle, code, (flags & TF_ONE_WAY) | TF_ACCEPT_FDS, out);
        queue(BC_TRANSACTION, &tr, sizeof(tr));
        // Without a reply to fill, the wait ends at BR_TRANSACTION_COMPLETE and not at BR_REPLY.
        err = waitForResponse(driver, oneway ? nullptr : reply);
    } else {
        ALOGE("transaction %#x not sent: an object cannot go through the kernel driver", code);
    }
    // Needed on each path: even a flatten() that failed may have exported nodes before it met the
    // object it could not send.
    driver.endSend(out.nodes);
    return err;
}

// Serves the driver's commands until the send just queued is over. With a null `reply` that is
// when the driver has accepted it; otherwise it is when the answer or a failure comes.
// Transactions that arrive meanwhile run right here, which lets the called process call back into
// this thread.
status_t KernelThread::waitForResponse(KernelDriver& driver, Parcel* reply) {
    for (;;) {
        status_t err = talk(driver, true);
        if (err != NO_ERROR) return err;
        uint32_t command;
        const uint8_t* payload;
        while (next(&command, &payload)) {
            switch (command) {
                case BR_TRANSACTION_COMPLETE:
                    if (reply == nullptr) return NO_ERROR;
                    break;
                // KernelServiceManager relies on this value to tell a missing service manager from
                // one that refuses.
                case BR_DEAD_REPLY: return DEAD_OBJECT;
                case BR_FAILED_REPLY:
                case BR_FROZEN_REPLY: return FAILED_TRANSACTION;
                case BR_REPLY: {
                    binder_transaction_data tr;
                    memcpy(&tr, payload, sizeof(tr));
                    if (reply == nullptr) {
                        // Nobody wants this reply, but its buffer still takes up space in the
                        // mapping until it is given back.
                        freeBuffer(tr);
                        break;
                    }
                    // The other side sent a bare status in place of a parcel, as sendReply() does
                    // for errors. If the buffer is too short or outside the mapping,
                    // FAILED_TRANSACTION stands.
                    if ((tr.flags & TF_STATUS_CODE) != 0) {
                        int32_t status = FAILED_TRANSACTION;
                        if (tr.data_size >= sizeof(status) &&
                            driver.inMapping(tr.data.ptr.buffer, sizeof(status))) {
                            memcpy(&status,
                                   reinterpret_cast<const void*>(
                                       static_cast<uintptr_t>(tr.data.ptr.buffer)),
                                   sizeof(status));
                        }
                        freeBuffer(tr);
                        return status;
                    }
                    const char* why = nullptr;
                    err = KernelParcel::unflatten(driver, tr, reply, &why);
                    // Correct even after a refusal, and possible this early because unflatten()
                    // copied the data out of the mapping.
                    freeBuffer(tr);
                    // The references taken on handles it carried go before
                    // any other thread may release them.
                    if (tr.offsets_size > 0) flush(driver);
                    if (err != NO_ERROR) {
                        ALOGE("reply refused: %s", why);
                        return BAD_VALUE;
                    }
                    return NO_ERROR;
                }
                // execute() may read new commands into mIn through a nested wait. The loop copes
                // because next() moved mInPos on before it returned.
                default: execute(driver, command, payload); break;
            }
        }
    }
}

// The driver knows a buffer by its data address. The memory may be reused as soon as the command
// is written, so nothing may read the buffer after this.
void KernelThread::freeBuffer(const binder_transaction_data& tr) {
    const binder_uintptr_t buffer = tr.data.ptr.buffer;
    queue(BC_FREE_BUFFER, &buffer, sizeof(buffer));
}

// Handles each command that does not end a send. Whatever it has to answer is queued and goes out
// with the next talk().
void KernelThread::execute(KernelDriver& driver, uint32_t command, const uint8_t* payload) {
    switch (command) {
        case BR_NOOP:
        case BR_OK:
        case BR_FINISHED:
        case BR_CLEAR_DEATH_NOTIFICATION_DONE:
        case BR_ONEWAY_SPAM_SUSPECT: return;
        case BR_ERROR: {
            int32_t error;
            memcpy(&error, payload, sizeof(error));
            ALOGE("the driver reports error %d", error);
            return;
        }
        case BR_INCREFS:
        case BR_ACQUIRE:
        case BR_RELEASE:
        case BR_DECREFS: {
            binder_ptr_cookie node;
            memcpy(&node, payload, sizeof(node));
            const bool up = command == BR_INCREFS || command == BR_ACQUIRE;
            const bool strong = command == BR_ACQUIRE || command == BR_RELEASE;
            // One of the two counts changes by one: BR_INCREFS gives weak +1, strong 0, and
            // BR_RELEASE gives weak 0, strong -1.
            driver.adjustNode(node.cookie, strong ? 0 : (up ? 1 : -1), strong ? (up ? 1 : -1) : 0);
            // The driver wants an answer only for references it takes, and it is queued after
            // adjustNode(), when the node is already counted as held.
            if (command == BR_INCREFS) queue(BC_INCREFS_DONE, &node, sizeof(node));
            if (command == BR_ACQUIRE) queue(BC_ACQUIRE_DONE, &node, sizeof(node));
            return;
        }
        case BR_TRANSACTION: {
            binder_transaction_data tr;
            // Copied before anything runs, because the transaction may make calls of its own that
            // refill mIn under `payload`.
            memcpy(&tr, payload, sizeof(tr));
            // Only pool threads are counted and stopped at exit. A thread that merely waits for
            // its own reply serves the transaction without that. park() does not return, so
            // nothing below runs once exit has begun.
            if (mLooper && !driver.beginHandling()) park();
            runTransaction(driver, tr);
            if (mLooper) driver.endHandling();
            return;
        }
        case BR_DEAD_BINDER: {
            binder_uintptr_t cookie;
            memcpy(&cookie, payload, sizeof(cookie));
            if (mLooper && !driver.beginHandling()) park();
            driver.deliverDeath(cookie);
            if (mLooper) driver.endHandling();
            // Queued after the recipients were told, so the driver learns of the notice's end only
            // when it is dealt with.
            queue(BC_DEAD_BINDER_DONE, &cookie, sizeof(cookie));
            return;
        }
        case BR_SPAWN_LOOPER: driver.spawnLooper(); return;
        default: ALOGE("driver's command %#x not understood; ignored", command); return;
    }
}

// Runs one incoming call: unpack it, find the target, call it under the sender's identity, free
// the buffer, answer. A one-way call gets no answer, not even when it is refused.
void KernelThread::runTransaction(KernelDriver& driver, const binder_transaction_data& tr) {
    const bool oneway = (tr.flags & TF_ONE_WAY) != 0;
    Parcel data;
    const char* why = nullptr;
    status_t err = KernelParcel::unflatten(driver, tr, &data, &why);
    // The references taken on handles it carried go before the code that
    // may hand the proxies to other threads runs.
    if (tr.offsets_size > 0) flush(driver);
    // A null target address stands for handle 0, the context manager's object. The sp<> holds the
    // target for the length of the call.
    const sp<IBinder> target = err != NO_ERROR      ? nullptr
                               : tr.target.ptr == 0 ? driver.contextObject()
                                                    : driver.nodeBinder(tr.cookie);
    if (target == nullptr) {
        if (err == NO_ERROR) why = "it names no object of ours";
        ALOGE("transaction %#x from pid %d refused: %s", tr.code, tr.sender_pid, why);
        freeBuffer(tr);
        // A two-way sender is waiting, so a refusal has to be answered too: with unflatten()'s
        // error, or with BAD_VALUE if no target was found.
        if (!oneway) (void)sendReply(driver, Parcel(), err != NO_ERROR ? err : BAD_VALUE);
        return;
    }
    IPCThreadState* ipc = IPCThreadState::self();
    // This thread may be in the middle of serving another call, so the identity in force is saved
    // here and put back after the target has run.
    const int64_t identity = ipc->clearCallingIdentity();
    hostext::setCallingIdentity(ipc, tr.sender_pid, tr.sender_euid);
    Parcel reply;
    err = target->transact(tr.code, data, &reply, tr.flags & TF_ONE_WAY);
    ipc->restoreCallingIdentity(identity);
    // The driver delivers a node's next one-way transaction once this buffer
    // is free: freed only now, so that they run one at a time, in order.
    freeBuffer(tr);
    if (!oneway) (void)sendReply(driver, reply, err);
}

// Sends either the parcel or, if `status` is an error, only that number. It returns once the
// driver has accepted the reply, which is all that a wait with a null reply stands for.
status_t KernelThread::sendReply(KernelDriver& driver, const Parcel& reply, status_t status) {
    KernelParcel::Outgoing out;
    if (status == NO_ERROR && KernelParcel::flatten(driver, reply, &out) != NO_ERROR) {
        ALOGE("reply not sent: an object cannot go through the kernel driver");
        status = BAD_TYPE;
        // The failed attempt's nodes are released here and `out` is emptied, so that the endSend()
        // at the end does not release them a second time.
        driver.endSend(out.nodes);
        out = KernelParcel::Outgoing();
    }
    binder_transaction_data tr;
    // Taken after `status` may have become BAD_TYPE. The driver reads it through the address set
    // below, so it has to live until the wait is over.
    int32_t code = status;
    if (status == NO_ERROR) {
        tr = transactionOf(0, 0, TF_ACCEPT_FDS, out);
    } else {
        tr = binder_transaction_data{};
        tr.flags = TF_STATUS_CODE;
        tr.data_size = sizeof(code);
        tr.data.ptr.buffer = addressOf(&code);
    }
    queue(BC_REPLY, &tr, sizeof(tr));
    const status_t err = waitForResponse(driver, nullptr);
    driver.endSend(out.nodes);
    return err;
}

// Makes the calling thread a looper and never returns. The driver is told whether the thread
// joined on its own account (BC_ENTER_LOOPER) or as one that it asked for (BC_REGISTER_LOOPER);
// that command goes out with the first talk().
void KernelThread::loop(KernelDriver& driver, bool isMain) {
    mLooper = true;
    queue(isMain ? BC_ENTER_LOOPER : BC_REGISTER_LOOPER, nullptr, 0);
    for (;;) {
        if (talk(driver, true) != NO_ERROR) {
            // The driver refuses this thread for good (its fd is unusable).
            park();
        }
        uint32_t command;
        const uint8_t* payload;
        while (next(&command, &payload)) execute(driver, command, payload);
    }
}

// Keeps the thread idle for the rest of the process's life. pause() returns after a signal handler
// has run, hence the loop; callers count on never getting control back.
void KernelThread::park() {
    for (;;) pause();
}

}  // namespace android
