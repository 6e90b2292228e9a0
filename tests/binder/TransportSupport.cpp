/*
 * Holds the calls and checks that the transport tests have in common. request() starts each parcel
 * with the token that TestService demands, and the other helpers add their arguments after it.
 */
#include "TransportSupport.h"

#include <binder/IServiceManager.h>
#include <gtest/gtest.h>

namespace android {

void DeathCounter::binderDied(const wp<IBinder>& who) {
    std::lock_guard<std::mutex> lock(mLock);
    // Kept as a bare address to compare with; it holds no reference, so the object may be gone.
    mWho.push_back(who.unsafe_get());
    mChanged.notify_all();
}

bool DeathCounter::waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, kBound, [&] { return mWho.size() >= count; });
}

std::vector<IBinder*> DeathCounter::who() {
    std::lock_guard<std::mutex> lock(mLock);
    return mWho;
}

Parcel* request(Parcel* p) {
    p->writeInterfaceToken(kTestDescriptor);
    return p;
}

status_t call(const sp<IBinder>& service, uint32_t code, Parcel* reply) {
    Parcel data;
    return service->transact(code, *request(&data), reply);
}

sp<IBinder> startServer(Peer& server, const char* name) {
    // The peer prints this once it has published, so the lookup does not race with its start.
    if (!server.waitForLine("ready")) return nullptr;
    return defaultServiceManager()->getService(String16(name));
}

sp<TestService> host(const char* name) {
    sp<TestService> service = new TestService();
    EXPECT_EQ(NO_ERROR, defaultServiceManager()->addService(String16(name), service));
    return service;
}

// The numbers sent to one service must run from 0 upwards, as expectSequence() counts any other
// order as an error.
status_t sendSequence(const sp<IBinder>& object, int32_t n) {
    Parcel data;
    request(&data)->writeInt32(n);
    return object->transact(kSequence, data, nullptr, IBinder::FLAG_ONEWAY);
}

void expectSequence(const sp<IBinder>& service, int32_t count) {
    Parcel data;
    Parcel reply;
    request(&data)->writeInt32(count);
    ASSERT_EQ(NO_ERROR, service->transact(kWaitSequence, data, &reply));
    EXPECT_EQ(count, reply.readInt32());
    EXPECT_EQ(0, reply.readInt32()) << "out of order";
    EXPECT_EQ(0, reply.readInt32()) << "overlapping";
}

}  // namespace android
