#include "baselines/KernelPeers.h"

#include <fcntl.h>
#include <linux/android/binder.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/Control.h"

namespace fmbench {

namespace {

// As libbinder maps it: 1 MiB less two pages; one-way transactions may use
// half of it at a time.
constexpr size_t kMapBytes = (1 << 20) - 2 * 4096;
constexpr size_t kMaxMessage = 65536;
constexpr std::chrono::milliseconds kArrivalBound{2000};
// A read buffer: the driver hands over no work, not even a
// BR_TRANSACTION_COMPLETE, into less room than a whole transaction takes
// (binder_transaction_data_secctx and its code), and returns without it.
constexpr size_t kReadBytes = 256;

// A child answers kConfigure (the sizes) once it is ready.
enum : uint32_t { kConfigure = 1, kStream = 2 };

// Commands to write, built up between two BINDER_WRITE_READ calls.
class Commands {
public:
    template <typename T>
    void add(uint32_t command, const T& argument) {
        addCode(command);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&argument);
        mBytes.insert(mBytes.end(), bytes, bytes + sizeof argument);
    }
    void addCode(uint32_t command) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&command);
        mBytes.insert(mBytes.end(), bytes, bytes + sizeof command);
    }
    void freeBuffer(uint64_t buffer) {
        addCode(BC_FREE_BUFFER);
        const binder_uintptr_t pointer = buffer;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&pointer);
        mBytes.insert(mBytes.end(), bytes, bytes + sizeof pointer);
    }
    const std::vector<uint8_t>& bytes() const { return mBytes; }
    void clear() { mBytes.clear(); }

private:
    std::vector<uint8_t> mBytes;
};

binder_transaction_data transaction(uint32_t flags, const std::vector<uint8_t>& data) {
    binder_transaction_data txn;
    std::memset(&txn, 0, sizeof txn);
    txn.target.handle = 0;
    txn.code = 1;
    txn.flags = flags;
    txn.data_size = data.size();
    txn.data.ptr.buffer = reinterpret_cast<binder_uintptr_t>(data.data());
    return txn;
}

// One BINDER_WRITE_READ: writes `commands` (all of them, retrying after a
// signal), then reads what the driver has into `in`, its length in *got.
bool writeRead(int fd, const Commands& commands, uint8_t* in, size_t inBytes, size_t* got) {
    binder_write_read bwr;
    std::memset(&bwr, 0, sizeof bwr);
    bwr.write_buffer = reinterpret_cast<binder_uintptr_t>(commands.bytes().data());
    bwr.write_size = commands.bytes().size();
    bwr.read_buffer = reinterpret_cast<binder_uintptr_t>(in);
    bwr.read_size = inBytes;
    while (ioctl(fd, BINDER_WRITE_READ, &bwr) < 0) {
        if (errno != EINTR) return false;
    }
    *got = bwr.read_consumed;
    return bwr.write_consumed == bwr.write_size;
}

// What a read brought, one return code at a time.
class Returns {
public:
    Returns(const uint8_t* bytes, size_t length) : mAt(bytes), mEnd(bytes + length) {}

    // False at the end, or on a code this program does not expect.
    bool next(uint32_t* code, binder_transaction_data* txn) {
        if (mEnd - mAt < static_cast<ptrdiff_t>(sizeof *code)) return false;
        std::memcpy(code, mAt, sizeof *code);
        mAt += sizeof *code;
        switch (*code) {
            case BR_NOOP:
            case BR_TRANSACTION_COMPLETE: return true;
            case BR_TRANSACTION:
            case BR_REPLY:
                if (mEnd - mAt < static_cast<ptrdiff_t>(sizeof *txn)) return false;
                std::memcpy(txn, mAt, sizeof *txn);
                mAt += sizeof *txn;
                return true;
            default:
                std::fprintf(stderr, "bench: kernel baseline: unexpected return 0x%x\n", *code);
                return false;
        }
    }
    bool done() const { return mAt == mEnd; }

private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
};

// The calling thread becomes a looper of the device's context manager.
bool becomeContextManager(int fd) {
    if (ioctl(fd, BINDER_SET_CONTEXT_MGR, 0) != 0) {
        std::fprintf(stderr, "bench: %s: cannot become its context manager: %s\n", kKernelBenchDevice,
                     std::strerror(errno));
        return false;
    }
    Commands enter;
    enter.addCode(BC_ENTER_LOOPER);
    size_t got = 0;
    return writeRead(fd, enter, nullptr, 0, &got);
}

// Child: the context manager, answering every transaction with `b` bytes.
int kernelEchoRole() {
    Message configure;
    if (!receiveMessage(kControlFd, &configure) || configure.op != kConfigure || configure.b < 0 ||
        configure.b > static_cast<int64_t>(kMaxMessage)) {
        return 1;
    }
    std::unique_ptr<KernelEndpoint> endpoint = KernelEndpoint::open();
    if (endpoint == nullptr || !becomeContextManager(endpoint->fd()) ||
        !sendMessage(kControlFd, Message{kConfigure, 0, 0, 0})) {
        return 1;
    }
    const std::vector<uint8_t> reply(static_cast<size_t>(configure.b), 0x5a);
    const binder_transaction_data replyTxn = transaction(0, reply);
    Commands out;
    uint8_t in[kReadBytes];
    for (;;) {
        size_t got = 0;
        if (!writeRead(endpoint->fd(), out, in, sizeof in, &got)) return 1;
        out.clear();
        Returns returns(in, got);
        uint32_t code;
        binder_transaction_data txn;
        while (returns.next(&code, &txn)) {
            if (code == BR_TRANSACTION) {
                out.freeBuffer(txn.data.ptr.buffer);
                out.add(BC_REPLY, replyTxn);
            }
        }
        if (!returns.done()) return 1;
    }
}

// Child: sends `count` one-way transactions of `a` bytes to handle 0 for
// each request.
int kernelStreamRole() {
    Message configure;
    if (!receiveMessage(kControlFd, &configure) || configure.op != kConfigure || configure.a < 0 ||
        configure.a > static_cast<int64_t>(kMaxMessage)) {
        return 1;
    }
    std::unique_ptr<KernelEndpoint> endpoint = KernelEndpoint::open();
    if (endpoint == nullptr || !sendMessage(kControlFd, Message{kConfigure, 0, 0, 0})) return 1;
    const std::vector<uint8_t> message(static_cast<size_t>(configure.a), 0x5a);
    Commands send;
    send.add(BC_TRANSACTION, transaction(TF_ONE_WAY, message));
    Message request;
    uint8_t in[kReadBytes];
    while (receiveMessage(kControlFd, &request)) {
        if (request.op != kStream) return 1;
        for (uint32_t i = 0; i < request.count; ++i) {
            // The driver answers each with BR_TRANSACTION_COMPLETE, read
            // here at once so that none piles up.
            size_t got = 0;
            if (!writeRead(endpoint->fd(), send, in, sizeof in, &got)) return 1;
            Returns returns(in, got);
            uint32_t code;
            binder_transaction_data txn;
            bool complete = false;
            while (returns.next(&code, &txn)) complete = complete || code == BR_TRANSACTION_COMPLETE;
            if (!returns.done() || !complete) return 1;
        }
    }
    return 0;
}

// Starts `role` and hands it the sizes; null unless it says it is ready.
std::unique_ptr<Child> startChild(const Role& role, int64_t a, int64_t b) {
    std::unique_ptr<Child> child = Child::spawn(role);
    Message ready;
    if (child == nullptr || !exchange(child->control(), Message{kConfigure, 0, a, b}, &ready)) {
        std::fprintf(stderr, "bench: the kernel binder peer did not start\n");
        return nullptr;
    }
    return child;
}

}  // namespace

const Role kKernelEchoRole{"kernel-echo", kernelEchoRole};
const Role kKernelStreamRole{"kernel-stream", kernelStreamRole};

std::unique_ptr<KernelEndpoint> KernelEndpoint::open() {
    const int fd = ::open(kKernelBenchDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "bench: cannot open %s: %s\n", kKernelBenchDevice, std::strerror(errno));
        return nullptr;
    }
    binder_version version{};
    if (ioctl(fd, BINDER_VERSION, &version) != 0 ||
        version.protocol_version != BINDER_CURRENT_PROTOCOL_VERSION) {
        std::fprintf(stderr, "bench: %s speaks another binder protocol\n", kKernelBenchDevice);
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, kMapBytes, PROT_READ, MAP_PRIVATE | MAP_NORESERVE, fd, 0);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "bench: cannot map %s: %s\n", kKernelBenchDevice, std::strerror(errno));
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<KernelEndpoint>(new KernelEndpoint(fd, map));
}

KernelEndpoint::~KernelEndpoint() {
    munmap(mMap, kMapBytes);
    close(mFd);
}

KernelEchoPeer::KernelEchoPeer(std::unique_ptr<Child> child, std::unique_ptr<KernelEndpoint> endpoint,
                               size_t requestBytes)
    : mChild(std::move(child)), mEndpoint(std::move(endpoint)), mRequest(requestBytes, 0xa5) {}

std::unique_ptr<KernelEchoPeer> KernelEchoPeer::start(size_t requestBytes, size_t replyBytes) {
    std::unique_ptr<KernelEndpoint> endpoint = KernelEndpoint::open();
    if (endpoint == nullptr) return nullptr;
    std::unique_ptr<Child> child = startChild(kKernelEchoRole, static_cast<int64_t>(requestBytes),
                                              static_cast<int64_t>(replyBytes));
    if (child == nullptr) return nullptr;
    return std::unique_ptr<KernelEchoPeer>(
        new KernelEchoPeer(std::move(child), std::move(endpoint), requestBytes));
}

KernelEchoPeer::~KernelEchoPeer() {
    mChild->stop();
}

bool KernelEchoPeer::roundTrip() {
    Commands out;
    // The previous reply's buffer goes back with this call, as libbinder
    // frees it with its next write.
    if (mPendingFree != 0) out.freeBuffer(mPendingFree);
    mPendingFree = 0;
    out.add(BC_TRANSACTION, transaction(0, mRequest));
    uint8_t in[kReadBytes];
    for (;;) {
        size_t got = 0;
        if (!writeRead(mEndpoint->fd(), out, in, sizeof in, &got)) return false;
        out.clear();
        Returns returns(in, got);
        uint32_t code;
        binder_transaction_data txn;
        while (returns.next(&code, &txn)) {
            if (code == BR_TRANSACTION) return false;
            if (code == BR_REPLY) {
                mPendingFree = txn.data.ptr.buffer;
                return (txn.flags & TF_STATUS_CODE) == 0 && returns.done();
            }
        }
        if (!returns.done()) return false;
    }
}

KernelStreamPeer::KernelStreamPeer(std::unique_ptr<KernelEndpoint> endpoint)
    : mEndpoint(std::move(endpoint)) {}

std::unique_ptr<KernelStreamPeer> KernelStreamPeer::start(size_t bytes) {
    std::unique_ptr<KernelEndpoint> endpoint = KernelEndpoint::open();
    if (endpoint == nullptr || ioctl(endpoint->fd(), BINDER_SET_CONTEXT_MGR, 0) != 0) {
        if (endpoint != nullptr) {
            std::fprintf(stderr, "bench: %s: cannot become its context manager: %s\n",
                         kKernelBenchDevice, std::strerror(errno));
        }
        return nullptr;
    }
    std::unique_ptr<KernelStreamPeer> peer(new KernelStreamPeer(std::move(endpoint)));
    const int fd = peer->mEndpoint->fd();
    Arrivals& arrivals = peer->mArrivals;
    const std::atomic<bool>& stopping = peer->mStopping;
    peer->mReader = std::thread([fd, &arrivals, &stopping] {
        pthread_setname_np(pthread_self(), kKernelReaderName);
        Commands out;
        out.addCode(BC_ENTER_LOOPER);
        uint8_t in[kReadBytes];
        for (;;) {
            size_t got = 0;
            if (!writeRead(fd, out, in, sizeof in, &got) || stopping) return;
            out.clear();
            Returns returns(in, got);
            uint32_t code;
            binder_transaction_data txn;
            while (returns.next(&code, &txn)) {
                if (code == BR_TRANSACTION) {
                    // Freeing the buffer lets the driver deliver the next
                    // one-way transaction to this node.
                    out.freeBuffer(txn.data.ptr.buffer);
                    arrivals.arrive();
                }
            }
            if (!returns.done()) return;
        }
    });
    peer->mChild = startChild(kKernelStreamRole, static_cast<int64_t>(bytes), 0);
    if (peer->mChild == nullptr) return nullptr;
    return peer;
}

KernelStreamPeer::~KernelStreamPeer() {
    if (mChild != nullptr) mChild->stop();
    // Closing a duplicate flushes the device, which makes its threads
    // return from their reads (the one waiting at once, one about to wait
    // from its next): the reader sees it is to stop.
    mStopping = true;
    close(dup(mEndpoint->fd()));
    mReader.join();
}

bool KernelStreamPeer::stream(uint32_t count) {
    const uint64_t target = mArrivals.count() + count;
    return sendMessage(mChild->control(), Message{kStream, count, 0, 0}) &&
           mArrivals.waitFor(target, kArrivalBound);
}

}  // namespace fmbench
