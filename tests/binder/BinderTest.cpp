/*
 * Checks the local side of binder: how a BBinder answers transactions, keeps attached objects and
 * finds its interface, and which caller identity IPCThreadState reports. Most cases drive an
 * EchoBinder in this process through transact(), which reaches its onTransact(); codes that it
 * doesn't answer go on to BBinder, whose dump handling comes back to dump(). The stub records what
 * it was handed in public fields, and the tests read those after the call.
 */
#include <binder/Binder.h>
#include <binder/HostExtensions.h>
#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace android {
namespace {

class ITestEcho : public IInterface {
public:
    // Answers INTERFACE_TRANSACTION and is also the key that queryLocalInterface() matches, so
    // both tests depend on this one string.
    static const String16 descriptor;
    virtual const String16& getInterfaceDescriptor() const { return descriptor; }
    virtual int32_t echo(int32_t value) = 0;
};

const String16 ITestEcho::descriptor("test.ITestEcho");

// Records what the default handling passes to dump().
class EchoBinder : public BnInterface<ITestEcho> {
public:
    int32_t echo(int32_t value) override { return value; }

    status_t dump(int fd, const Vector<String16>& args) override {
        // Keeps only the number, which says that dump() ran; the descriptor isn't owned here and
        // must not be used after the call.
        dumpedTo = fd;
        dumpArgs = args;
        return ::write(fd, "state\n", 6) == 6 ? NO_ERROR : -errno;
    }

    // Answers FIRST_CALL_TRANSACTION by echoing the int32 at the request's start.
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        // DUMP_TRANSACTION takes this path too: without the fallback to BBinder, dump() would not
        // be reached.
        if (code != FIRST_CALL_TRANSACTION) return BBinder::onTransact(code, data, reply, flags);
        requestPosition = data.dataPosition();
        // Writes to reply without checking it, so a caller's null reply has to be replaced before
        // the call gets here.
        reply->writeInt32(echo(data.readInt32()));
        return NO_ERROR;
    }

    int dumpedTo = -1;
    Vector<String16> dumpArgs;
    // Starts at a value that no test expects, so a 0 read later was stored by onTransact().
    size_t requestPosition = 99;
};

TEST(BBinderTest, DefaultCodes) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    Parcel reply;
    EXPECT_EQ(NO_ERROR, binder->transact(IBinder::PING_TRANSACTION, data, &reply));
    EXPECT_EQ(NO_ERROR, binder->pingBinder());
    EXPECT_TRUE(binder->isBinderAlive());

    EXPECT_EQ(NO_ERROR, binder->transact(IBinder::INTERFACE_TRANSACTION, data, &reply));
    EXPECT_EQ(String16("test.ITestEcho"), reply.readString16());

    // Codes at and beyond the edges of the call range, plus the one just after the single code
    // that EchoBinder answers.
    const uint32_t codes[] = {0u, IBinder::FIRST_CALL_TRANSACTION + 1, IBinder::LAST_CALL_TRANSACTION,
                              0xffffffffu};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UNKNOWN_TRANSACTION, binder->transact(code, data, &reply));
    }
}

TEST(BBinderTest, DumpTransactionPassesTheFdAndArguments) {
    sp<EchoBinder> binder = new EchoBinder();
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    Parcel data;
    Parcel reply;
    // Sends a duplicate, so both pipe ends stay this test's to close.
    ASSERT_EQ(NO_ERROR, data.writeDupFileDescriptor(pipeFds[1]));
    // The argument count comes before the arguments, and must match the two strings that follow.
    data.writeInt32(2);
    data.writeString16(String16("-a"));
    data.writeString16(String16("--all"));
    EXPECT_EQ(NO_ERROR, binder->transact(IBinder::DUMP_TRANSACTION, data, &reply));
    // The descriptor is a duplicate whose number can't be foretold; reading the text back from the
    // pipe shows that it was the right one.
    EXPECT_GE(binder->dumpedTo, 0);
    ASSERT_EQ(2u, binder->dumpArgs.size());
    EXPECT_EQ(String16("-a"), binder->dumpArgs[0]);
    EXPECT_EQ(String16("--all"), binder->dumpArgs[1]);
    // Zeroed and larger than the six bytes expected, so the text is terminated for the string
    // comparison.
    char text[8] = {};
    EXPECT_EQ(6, ::read(pipeFds[0], text, sizeof(text)));
    EXPECT_STREQ("state\n", text);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(BBinderTest, DumpTransactionWithoutFdOrWithTooManyArgumentsIsRefused) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel reply;
    Parcel noFd;
    // A plain integer stands where the descriptor belongs.
    noFd.writeInt32(0);
    EXPECT_EQ(BAD_VALUE, binder->transact(IBinder::DUMP_TRANSACTION, noFd, &reply));

    Parcel lying;
    ASSERT_EQ(NO_ERROR, lying.writeDupFileDescriptor(STDERR_FILENO));
    // Claims 1073741824 arguments while only one follows; the call must fail on the missing data.
    lying.writeInt32(1 << 30);
    lying.writeString16(String16("only one"));
    EXPECT_EQ(NOT_ENOUGH_DATA, binder->transact(IBinder::DUMP_TRANSACTION, lying, &reply));
    // Still the initial value: neither refused request got as far as dump().
    EXPECT_EQ(-1, binder->dumpedTo);
}

TEST(BBinderTest, TransactReadsFromTheStartAndRewindsTheReply) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    data.writeInt32(42);
    Parcel reply;
    ASSERT_EQ(NO_ERROR, binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ(0u, binder->requestPosition);
    EXPECT_EQ(0u, reply.dataPosition());
    EXPECT_EQ(42, reply.readInt32());
    // A caller that wants no reply may pass none.
    EXPECT_EQ(NO_ERROR, binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, nullptr));
}

// What IBinder::attachObject()'s cleanup functions were handed, in order.
struct Cleanups {
    struct Call {
        const void* id;
        void* object;
    };
    std::vector<Call> calls;

    static void record(const void* id, void* object, void* cookie) {
        static_cast<Cleanups*>(cookie)->calls.push_back({id, object});
    }
};

TEST(BBinderTest, AttachedObjectsAreKeptUntilTheBinderGoes) {
    // The IDs are told apart by address, not by value: all three hold 0.
    static const char first = 0, second = 0, third = 0;
    int a = 1, b = 2, c = 3;
    // Declared before the binder, so that it outlives it: the cleanups write into it even when a
    // failed assertion ends the test early.
    Cleanups cleanups;
    sp<EchoBinder> binder = new EchoBinder();
    EXPECT_EQ(nullptr, binder->findObject(&first));
    binder->detachObject(&first);  // nothing attached yet: nothing happens

    binder->attachObject(&first, &a, &cleanups, Cleanups::record);
    binder->attachObject(&second, &b, &cleanups, Cleanups::record);
    // Has no cleanup function, so this entry goes without leaving a record.
    binder->attachObject(&third, &c, nullptr, nullptr);
    EXPECT_EQ(&a, binder->findObject(&first));
    EXPECT_EQ(&b, binder->findObject(&second));
    EXPECT_EQ(&c, binder->findObject(&third));

    // Attaching again under an ID in use is refused, as Android's libbinder
    // refuses it; detaching forgets the entry. Neither cleans up anything.
    binder->attachObject(&first, &c, &cleanups, Cleanups::record);
    binder->detachObject(&second);
    EXPECT_EQ(&a, binder->findObject(&first)) << "the first object attached was replaced";
    EXPECT_EQ(nullptr, binder->findObject(&second));
    EXPECT_TRUE(cleanups.calls.empty());

    // Drops the only strong reference, which destroys the binder. Of three entries, the second was
    // detached and the third has no function, leaving one call, for the first.
    binder.clear();
    ASSERT_EQ(1u, cleanups.calls.size()) << "one cleanup per entry left with a function";
    EXPECT_EQ(&first, cleanups.calls[0].id);
    EXPECT_EQ(&a, cleanups.calls[0].object);
}

class NeverCalled : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>&) override { ADD_FAILURE() << "a local object died"; }
};

TEST(BBinderTest, LocalObjectsRefuseDeathLinks) {
    sp<EchoBinder> binder = new EchoBinder();
    sp<NeverCalled> recipient = new NeverCalled();
    EXPECT_EQ(INVALID_OPERATION, binder->linkToDeath(recipient));
    EXPECT_EQ(INVALID_OPERATION, binder->unlinkToDeath(recipient));
}

TEST(BBinderTest, StubAndInterfaceFindEachOther) {
    sp<EchoBinder> binder = new EchoBinder();
    EXPECT_EQ(binder.get(), binder->localBinder());
    EXPECT_EQ(binder->remoteBinder(), nullptr);
    sp<IInterface> local = binder->queryLocalInterface(ITestEcho::descriptor);
    // The stub is both an IBinder and an IInterface, and the two bases may lie at different
    // addresses, hence the cast before comparing.
    EXPECT_EQ(static_cast<IInterface*>(binder.get()), local.get());
    EXPECT_EQ(binder->queryLocalInterface(String16("test.IOther")), nullptr);
    EXPECT_EQ(static_cast<IBinder*>(binder.get()), IInterface::asBinder(sp<ITestEcho>(binder)).get());
    // The typed null selects the overload for a raw const pointer.
    EXPECT_EQ(IInterface::asBinder(static_cast<const IInterface*>(nullptr)), nullptr);
}

TEST(BBinderTest, PlainBBinderHasNoDescriptor) {
    sp<BBinder> binder = new BBinder();
    EXPECT_EQ(0u, binder->getInterfaceDescriptor().size());
    EXPECT_EQ(binder->queryLocalInterface(String16("")), nullptr);
}

TEST(IPCThreadStateTest, OutsideTransactionsTheCallerIsTheOwnProcess) {
    IPCThreadState* state = IPCThreadState::self();
    EXPECT_EQ(getpid(), state->getCallingPid());
    EXPECT_EQ(getuid(), state->getCallingUid());

    // Pid and uid differ, so a mix-up of the two would show.
    hostext::setCallingIdentity(state, 4242, 4343);
    EXPECT_EQ(4242, state->getCallingPid());
    // The token has to carry both pid and uid, as clearing resets both and restoring must bring
    // both back.
    const int64_t token = state->clearCallingIdentity();
    EXPECT_EQ(getpid(), state->getCallingPid());
    EXPECT_EQ(getuid(), state->getCallingUid());
    state->restoreCallingIdentity(token);
    EXPECT_EQ(4242, state->getCallingPid());
    EXPECT_EQ(4343u, state->getCallingUid());
    // The state belongs to the thread and outlives this test, so the made-up identity must not
    // stay for later tests.
    hostext::setCallingIdentity(state, getpid(), getuid());
}

}  // namespace
}  // namespace android
