// Fuzzes the socket transport: frames and hang-ups from several peers into
// a live host, the in-process equivalent of fmradiod --simulate: the real
// FMRadioService over the tuner simulator, published by the service manager
// and served by the binder thread pool.
//
// An input opens up to sixteen raw connections to the service's socket and
// runs a program over them: send a frame, hang up (and connect anew), or
// read what the host sent. A frame is built well-formed (header, parcel
// data with the service's token or another, int32s, raw bytes, binder and
// fd objects with their fds: either end of a pipe whose reader stays, the
// write end of a pipe with no reader, or of a full one that nobody drains,
// so that a dump may meet each) and then, as the input says, broken: another
// version, kind, flags or transaction id, sizes that do not add up, objects
// out of place, fds that do not match, bytes cut off or added.
//
// A raw connection that was sent only well-formed frames must stay open and
// answer a ping at the end, unless its frames carried more fds than the host
// holds in one connection's or the process's waiting transactions: those
// may all wait at once (one-way calls queue behind each other), and then
// the host cuts the peer off by design. Then every raw connection hangs up;
// each must be closed on the host's side and what it started must end. Then
// a well-behaved client (the transport's own Connection over a fresh socket,
// with a callback object of its own) must be served: ping, the interface
// query, its registration, and a close of the radio whose two events reach
// its callback object across the socket. Then every connection of the
// process must be gone, the service closed, powered off and idle, no tuner
// file open, and no descriptor more open than before the input.
//
// The simulated band has a station with RDS every 100 kHz, so that a tuner
// with RDS switched on always delivers groups and an RDS thread that was
// asked to stop wakes up and stops. A power-off while the RDS thread reads
// waits 2 s for it by design: frames that ask for one after RDS was enabled
// in the same input are not sent.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <tuner-sim/Simulator.h>

#include "Connection.h"
#include "Frame.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ParcelObjects.h"
#include "ProcessCounters.h"
#include "ServiceDump.h"
#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"
#include "interfaces/IFMRadioService.h"
#include "service/FMRadioService.h"

using namespace android;
using tunersim::Simulator;

namespace {

constexpr std::chrono::milliseconds kBound{5000};
constexpr const char* kServiceName = "fmradioservice";
constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxSteps = 32;

// Records the events that reach the well-behaved client, and wakes the RDS
// thread when the radio closes, as a driver would wake a blocked reader.
class ProbeListener : public FMRadioListener {
public:
    void notify(int event, int /*arg1*/, int status, int /*value*/) override {
        if (event == 3) Simulator::instance().injectRead({});
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.push_back({event, status});
        mChanged.notify_all();
    }
    void sendRdsInfo(const char*, int) override {}
    void sendRdsRawData(const char*, int) override {}

    void clear() {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }

    // Waits, at most kBound, until events `first` and then `second` came.
    bool waitFor(int first, int second) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kBound, [&] {
            size_t i = 0;
            while (i < mEvents.size() && mEvents[i].first != first) ++i;
            while (i < mEvents.size() && mEvents[i].first != second) ++i;
            return i < mEvents.size();
        });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::pair<int, int>> mEvents;
};

std::string socketPath();

int connectToService() {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0, "socket: %s", strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath();
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FUZZ_CHECK(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0,
               "the host refused a connection: %s", strerror(errno));
    return fd;
}

struct Fixtures;
Fixtures& fixtures();

struct Fixtures {
    std::string directory;
    sp<FMRadioService> service;
    // The service's strong references while nothing runs on it: this
    // sp, the service manager's and the listener's.
    int32_t idleReferences = 0;
    sp<ProbeListener> listener = new ProbeListener();
    sp<FMRadioClient> client = new FMRadioClient();

    Fixtures() {
        char dir[] = "/tmp/fuzz-transport-XXXXXX";
        FUZZ_CHECK(mkdtemp(dir) != nullptr, "mkdtemp: %s", strerror(errno));
        directory = dir;
        setenv("BINDER_SOCKET_DIR", dir, 1);
        atexit(removeDirectory);
        client->setListener(listener);
        startSimulator();
        service = sp<FMRadioService>(new FMRadioService());
        FUZZ_CHECK(defaultServiceManager()->addService(String16(kServiceName), service) == NO_ERROR,
                   "addService");
        ProcessState::self()->startThreadPool();
        fuzz::startRuntimeThreads();
        idleReferences = service->getStrongCount();
    }

    // The published socket and its lock go with the process.
    static void removeDirectory() {
        const std::string& path = fixtures().directory;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                    unlink((path + "/" + entry->d_name).c_str());
                }
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }

    static void startSimulator() {
        Simulator& sim = Simulator::instance();
        sim.reset();
        tunersim::Settings settings;
        settings.seekStepTime = std::chrono::microseconds(0);
        settings.rdsGroupsPerSecond = 200;
        FUZZ_CHECK(sim.setSettings(settings), "simulator settings");
        std::vector<tunersim::Station> stations;
        for (uint32_t kHz = tunersim::kBandLowKHz; kHz <= tunersim::kBandHighKHz; kHz += 100) {
            tunersim::Station station;
            station.frequencyKHz = kHz;
            station.strength = static_cast<uint16_t>(kHz % 70);
            station.pi = static_cast<uint16_t>(kHz / 100);
            station.ps = "FUZZ";
            station.radioText = "Frames from everywhere";
            stations.push_back(station);
        }
        FUZZ_CHECK(sim.setStations(stations).ok(), "simulator stations");
        sim.enable();
    }
};

Fixtures& fixtures() {
    static Fixtures* const f = new Fixtures();
    return *f;
}

std::string socketPath() {
    return fixtures().directory + "/" + kServiceName;
}

// Whether nothing runs on the service: no transaction, death notice or
// search holds it, only its idle references, its RDS thread's once it has
// one, and one for each of the `connections` open to it. A client
// registration may hold it too (a peer can register the service as its own
// client), so callers register a client of their own first.
bool serviceIdle(int32_t connections) {
    Fixtures& f = fixtures();
    const int32_t rdsReference = fuzz::dumpState(*f.service)["rdsThread"] == "none" ? 0 : 1;
    return f.service->getStrongCount() == f.idleReferences + rdsReference + connections;
}

// The well-behaved client: served completely, or the input fails. It ends
// as its process would, by hanging up (the service keeps the binder of the
// client it watched, so the connection would not end by itself).
void probe() {
    Fixtures& f = fixtures();
    const int fd = connectToService();
    sp<Connection> connection = Connection::create(fd, nullptr, "probe");
    FUZZ_CHECK(connection != nullptr, "no connection for the probe");
    sp<IBinder> root = connection->rootProxy();
    FUZZ_CHECK(root->pingBinder() == NO_ERROR, "the host does not answer a ping");
    FUZZ_CHECK(root->getInterfaceDescriptor() == IFMRadioService::descriptor,
               "the host does not name its interface");
    sp<IFMRadioService> service = IFMRadioService::asInterface(root);
    // What the peers that left started ends; meanwhile they may still
    // register clients (the service itself among them, which holds it), so
    // the probe registers until the service is idle, and once more then,
    // when no peer's call can run any more.
    FUZZ_CHECK(fuzz::waitUntil(
                   [&] {
                       service->setFMRadioClient(f.client);
                       return serviceIdle(1);
                   },
                   kBound),
               "the service still runs work of peers that left: %d references",
               f.service->getStrongCount());
    service->setFMRadioClient(f.client);
    f.listener->clear();
    FUZZ_CHECK(service->disableRds(), "disableRds answered false");
    FUZZ_CHECK(service->closeFMRadio(), "closeFMRadio answered false");
    int unread = 0;
    FUZZ_CHECK(f.listener->waitFor(3, 1) || (ioctl(fd, FIONREAD, &unread), false),
               "the close's events did not reach the client (%d bytes unread on its socket)", unread);
    service->setFMRadioClient(nullptr);
    shutdown(fd, SHUT_RDWR);
}

struct RawPeer {
    int fd = -1;
    // The near end of the last call channel given, if any.
    int channel = -1;
    uint32_t nextId = 1;
    // Every frame sent on this connection was well-formed, so the host must
    // keep it open and answer it, within its bound on fds (judged()).
    bool wellBehaved = true;
    // Fds sent with this connection's frames, call channels aside.
    size_t fds = 0;

    void open() {
        fd = connectToService();
        wellBehaved = true;
        fds = 0;
    }

    // Whether the host must still answer it, where the input's frames sent
    // `inputFds` fds on all connections: the host counts a frame's fds from
    // its read until its transaction ends, and cuts off the peer whose
    // frame goes beyond the bound of the connection or of the process.
    bool judged(size_t inputFds) const {
        return wellBehaved && fds <= Connection::kMaxIncomingFds &&
               inputFds <= Connection::processFdShare();
    }
    void hangUp() {
        if (fd >= 0) close(fd);
        fd = -1;
        keepChannel(-1);
    }
    void keepChannel(int nearEnd) {
        if (channel >= 0) close(channel);
        channel = nearEnd;
    }

    // Reads one frame of the host, if one is there, and closes the fds that
    // came with it; its size, or 0 at the end or when nothing came.
    ssize_t receive(std::vector<uint8_t>* buffer, bool onChannel = false) {
        const int from = onChannel ? channel : fd;
        if (from < 0) return 0;
        buffer->resize(kMaxFrameSize);
        iovec iov{buffer->data(), buffer->size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameFds)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        const ssize_t size = recvmsg(from, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (size <= 0) return 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < n; ++i) {
                int received;
                memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(received));
                close(received);
            }
        }
        return size;
    }

    // Reads, without waiting, whatever the host sent.
    void drain() {
        std::vector<uint8_t> buffer;
        while (receive(&buffer) > 0 || receive(&buffer, true) > 0) {
        }
    }

    // Sends a ping and reads until its answer; null when it came, else
    // what went wrong.
    const char* pingFailure() {
        const uint32_t id = nextId++;
        const FrameHeader ping{kFrameVersion, kTransaction, 0, id, 0, IBinder::PING_TRANSACTION, 0, 0};
        if (send(fd, &ping, sizeof(ping), MSG_NOSIGNAL) != sizeof(ping)) return "the host closed it";
        std::vector<uint8_t> buffer;
        // libFuzzer's timer interrupts the wait (a -timeout run has one).
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready != 1) {
                int unread = 0;
                ioctl(fd, SIOCOUTQ, &unread);
                return unread > 0 ? "the host did not read it in time" : "no answer in time";
            }
            const ssize_t size = receive(&buffer);
            if (size == 0) return "the host closed it";
            if (size < static_cast<ssize_t>(sizeof(FrameHeader)))
                return "a frame shorter than a header";
            FrameHeader h;
            memcpy(&h, buffer.data(), sizeof(h));
            if (h.kind == kReply && h.transactionId == id) {
                return h.code == NO_ERROR ? nullptr : "an error for an answer";
            }
        }
    }
};

uint32_t pickCode(FuzzInput& in) {
    const uint8_t pick = in.u8();
    if (pick < 216) return pick % 28;
    switch (pick % 4) {
        case 0: return IBinder::PING_TRANSACTION;
        case 1: return IBinder::INTERFACE_TRANSACTION;
        case 2: return IBinder::DUMP_TRANSACTION;
        default: return in.u32();
    }
}

// What the input's frames have sent so far, on every connection.
struct InputSent {
    // A frame may have enabled RDS.
    bool rdsEnabled = false;
    // Fds, call channels aside.
    size_t fds = 0;
};

// Builds one frame from the input and sends it on `peer` with its fds,
// unless it asks for a power-off after RDS may have been enabled; counts
// what it sent in `sent`.
void sendFrame(RawPeer& peer, FuzzInput& in, int fdSource, InputSent* sent) {
    FrameHeader h{};
    h.version = kFrameVersion;
    const uint8_t kind = in.u8();
    h.kind = kind % 4 == 3 ? kRelease : kind % 4 == 2 ? kReply : kTransaction;
    const bool oneway = kind & 0x10;
    h.flags = h.kind == kTransaction && oneway ? uint32_t{kFrameOneway} : 0u;
    // A two-way call may ask for its reply on its slot's channel, and give a new one.
    const bool onChannel = h.kind == kTransaction && !oneway && (kind & 0x20) != 0;
    if (onChannel) h.flags |= kFrameReplyChannel;
    const bool givesChannel = onChannel && (kind & 0x40) != 0;
    h.transactionId = h.kind == kRelease || (h.kind == kTransaction && oneway) ? 0 : peer.nextId++;
    h.target = in.u8() % 4 == 0 ? in.u8() : 0;
    h.code = h.kind == kRelease ? 1 + in.u8() % 4 : h.kind == kReply ? 0 : pickCode(in);

    // The parcel: a token, then items; objects become table entries.
    Parcel data;
    switch (in.u8() % 4) {
        case 0: data.writeInterfaceToken(IFMRadioClient::descriptor); break;
        case 1: break;
        default: data.writeInterfaceToken(IFMRadioService::descriptor); break;
    }
    std::vector<FrameObject> objects;
    size_t fdCount = 0;
    for (uint8_t items = in.u8() % 8; items > 0; --items) {
        const uint8_t item = in.u8();
        switch (item % 4) {
            case 0: data.writeInt32(static_cast<int32_t>(in.u32())); break;
            case 1: {
                const std::vector<uint8_t> bytes = in.shortBytes();
                data.write(bytes.data(), bytes.size());
                break;
            }
            default: {
                FrameObject o{};
                o.offset = static_cast<uint32_t>(data.dataSize());
                switch (item >> 2 & 3) {
                    case 0:
                        o.kind = kReceiverBinder;
                        o.handle = in.u8() % 4;
                        break;
                    case 1:
                        o.kind = kFd;
                        o.handle = static_cast<uint32_t>(fdCount++);
                        break;
                    default:
                        o.kind = kSenderBinder;
                        o.handle = 1 + in.u8() % 4;
                        break;
                }
                const uint32_t marker[2] = {
                    o.kind == kFd ? uint32_t{ParcelObjects::kFd} : uint32_t{ParcelObjects::kBinder}, 0};
                data.write(marker, sizeof(marker));
                objects.push_back(o);
                break;
            }
        }
    }
    h.dataSize = static_cast<uint32_t>(data.dataSize());
    h.objectCount = static_cast<uint32_t>(objects.size());

    // Breakage, as the input asks.
    const uint8_t breaks = in.u8();
    if (breaks & 0x01) h.version = static_cast<uint16_t>(in.u16());
    if (breaks & 0x02) h.kind = static_cast<uint16_t>(in.u16());
    if (breaks & 0x04) h.flags = in.u32();
    if (breaks & 0x08) h.transactionId = in.u32();
    if (breaks & 0x10) h.dataSize += static_cast<int8_t>(in.u8());
    if (breaks & 0x20) h.objectCount = in.u8();
    if (breaks & 0x40 && !objects.empty()) {
        FrameObject& o = objects[in.u8() % objects.size()];
        o.offset = in.u16();
        o.kind = in.u8() % 5;
        o.handle = in.u8();
    }
    size_t fdsSent = fdCount;
    // One more than a frame may carry, at most.
    if (breaks & 0x80) fdsSent = in.u8() % (kMaxFrameFds + 2);

    std::vector<uint8_t> frame(sizeof(h));
    memcpy(frame.data(), &h, sizeof(h));
    frame.insert(frame.end(), data.data(), data.data() + data.dataSize());
    const uint8_t* table = reinterpret_cast<const uint8_t*>(objects.data());
    frame.insert(frame.end(), table, table + objects.size() * sizeof(FrameObject));
    const uint8_t cut = in.u8();
    if (cut & 0x80) {
        frame.resize(frame.size() - std::min<size_t>(frame.size(), cut & 0x7f));
    } else if (cut & 0x40) {
        const std::vector<uint8_t> extra = in.bytes(cut & 0x3f);
        frame.insert(frame.end(), extra.begin(), extra.end());
    }

    // What the service's stub will read as the code of a well-formed call.
    if (h.kind == kTransaction && (h.code == 2 || h.code == 5) && sent->rdsEnabled) return;
    // A reply or release is never due from a raw peer, and it was given no
    // object but the service (handle 0).
    bool wellFormed = h.kind == kTransaction && h.target == 0 && breaks == 0 && (cut & 0xc0) == 0;
    for (const FrameObject& o : objects) {
        if (o.kind == kReceiverBinder && o.handle != 0) wellFormed = false;
    }
    if (!wellFormed) peer.wellBehaved = false;
    if (h.kind == kTransaction && h.code == 22) sent->rdsEnabled = true;

    // Made only for a frame that is sent, so that a frame left out keeps
    // the peer's channel and leaves no end of a new one open.
    int newChannel = -1;
    if (givesChannel) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
            peer.keepChannel(ends[0]);
            newChannel = ends[1];
        }
    }
    std::vector<int> fds(fdsSent, fdSource);
    if (newChannel >= 0) fds.push_back(newChannel);
    iovec iov{frame.data(), frame.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxFrameFds + 2))];
    if (!fds.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    // A host that stopped reading this peer is not waited for.
    if (sendmsg(peer.fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
        peer.fds += fdsSent;
        sent->fds += fdsSent;
    } else {
        peer.wellBehaved = false;
    }
    if (newChannel >= 0) close(newChannel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixtures& f = fixtures();
    Simulator& sim = Simulator::instance();
    const size_t fdsBefore = fuzz::openDescriptors();
    FuzzInput in(data, size);

    // The fds a frame may carry: both ends of a live pipe, the write end of
    // a reader-less one, the write end of a full one.
    int pipeEnds[2];
    int readerless[2];
    int full[2];
    FUZZ_CHECK(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0 &&
                   pipe2(readerless, O_CLOEXEC | O_NONBLOCK) == 0 &&
                   pipe2(full, O_CLOEXEC | O_NONBLOCK) == 0,
               "pipe");
    close(readerless[0]);
    const std::vector<char> chunk(4096, 'x');
    while (write(full[1], chunk.data(), chunk.size()) > 0) {
    }
    const int fdSources[] = {pipeEnds[0], pipeEnds[1], readerless[1], full[1]};
    std::vector<RawPeer> peers(1 + in.u8() % kMaxConnections);
    for (RawPeer& peer : peers) peer.open();
    InputSent sent;
    for (size_t step = 0; step < kMaxSteps && !in.empty(); ++step) {
        const uint8_t op = in.u8();
        RawPeer& peer = peers[(op >> 2) % peers.size()];
        switch (op % 4) {
            case 2:
                peer.hangUp();
                peer.open();
                break;
            case 3: peer.drain(); break;
            default: sendFrame(peer, in, fdSources[(op & 1) | (op >> 6 & 2)], &sent); break;
        }
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        const char* failure = peers[i].judged(sent.fds) ? peers[i].pingFailure() : nullptr;
        FUZZ_CHECK(failure == nullptr,
                   "peer %zu sent only well-formed frames, then a ping: %s (%zu connections open)", i,
                   failure, Connection::openCount());
    }
    for (RawPeer& peer : peers) peer.hangUp();
    for (int fd : {pipeEnds[0], pipeEnds[1], readerless[1], full[0], full[1]}) close(fd);
    FUZZ_CHECK(fuzz::waitUntil([] { return Connection::openCount() == 0; }, kBound),
               "%zu connections still open after every peer left", Connection::openCount());

    probe();
    FUZZ_CHECK(fuzz::waitUntil([] { return Connection::openCount() == 0; }, kBound),
               "%zu connections still open after the client left", Connection::openCount());
    FUZZ_CHECK(fuzz::waitUntil([] { return serviceIdle(0); }, kBound),
               "the service still runs work of the client that left: %d references",
               f.service->getStrongCount());
    // The RDS thread tells the power-off that it quit as it leaves its
    // loop, a moment before the thread is over.
    FUZZ_CHECK(
        fuzz::waitUntil([&] { return fuzz::dumpState(*f.service)["rdsThread"] != "running"; }, kBound),
        "the RDS thread still runs after the client closed the radio");
    std::map<std::string, std::string> state = fuzz::dumpState(*f.service);
    FUZZ_CHECK(state["device"] == "closed" && state["poweredOn"] == "false" &&
                   state["radioOpen"] == "false" && state["seeking"] == "false",
               "closed by its client, the service has device %s, poweredOn %s, radioOpen %s, "
               "seeking %s",
               state["device"].c_str(), state["poweredOn"].c_str(), state["radioOpen"].c_str(),
               state["seeking"].c_str());
    FUZZ_CHECK(sim.waitForOpenFiles(0, kBound), "%zu files of the tuner still open", sim.openFiles());
    FUZZ_CHECK(fuzz::waitForDescriptors(fdsBefore, kBound) == fdsBefore,
               "%zu descriptors open before the input, %zu after", fdsBefore, fuzz::openDescriptors());
    return 0;
}
