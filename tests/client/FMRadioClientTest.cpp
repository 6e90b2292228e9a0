// FMRadioClient: every callback reaches the listener unchanged, on the
// delivering thread; listener swaps are safe against concurrent callbacks.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/FMRadioClient.h"
#include "client/FMRadioListener.h"

namespace android::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ListenerCall {
    std::string operation;
    std::vector<int> values;  // notify's four values, or the length
    const char* pointer;      // text or data, as received
    std::string contents;     // a copy of what it pointed to
    std::thread::id thread;

    bool operator==(const ListenerCall& o) const {
        return operation == o.operation && values == o.values && pointer == o.pointer;
    }
};

std::ostream& operator<<(std::ostream& os, const ListenerCall& call) {
    os << call.operation << "(";
    for (int v : call.values) os << v << " ";
    return os << static_cast<const void*>(call.pointer) << ")";
}

class RecordingListener : public FMRadioListener {
public:
    void notify(int event, int arg1, int status, int value) override {
        add({"notify", {event, arg1, status, value}, nullptr, {}, std::this_thread::get_id()});
    }
    void sendRdsInfo(const char* text, int length) override {
        add({"sendRdsInfo", {length}, text, text, std::this_thread::get_id()});
    }
    void sendRdsRawData(const char* data, int length) override {
        add({"sendRdsRawData",
             {length},
             data,
             std::string(data, static_cast<size_t>(length)),
             std::this_thread::get_id()});
    }

    std::vector<ListenerCall> calls() {
        std::lock_guard<std::mutex> lock(mLock);
        return mCalls;
    }

private:
    void add(ListenerCall call) {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls.push_back(std::move(call));
    }

    std::mutex mLock;
    std::vector<ListenerCall> mCalls;
};

ListenerCall notifyCall(int event, int arg1, int status, int value) {
    return {"notify", {event, arg1, status, value}, nullptr, {}, {}};
}

class FMRadioClientTest : public ::testing::Test {
protected:
    sp<FMRadioClient> client = new FMRadioClient();
    sp<RecordingListener> listener = new RecordingListener();
};

TEST_F(FMRadioClientTest, CallbacksWithoutAListenerAreDropped) {
    const char data[] = {0};
    client->notify(1, 0, 0, 0);
    client->sendRdsInfo("PS", 2);
    client->sendRdsRawData(data, 1);

    client->setListener(listener);
    client->notify(2, 0, 0, 0);

    EXPECT_THAT(listener->calls(), ElementsAre(notifyCall(2, 0, 0, 0)));
}

TEST_F(FMRadioClientTest, CallbacksAfterDetachingTheListenerAreDropped) {
    client->setListener(listener);
    client->setListener(nullptr);

    client->notify(1, 0, 0, 0);
    client->sendRdsInfo("PS", 2);
    client->sendRdsRawData("12345678", 8);

    EXPECT_THAT(listener->calls(), IsEmpty());
}

TEST_F(FMRadioClientTest, NotifyReachesTheListenerUnchanged) {
    client->setListener(listener);

    client->notify(11, 0, 0, 98100);
    client->notify(12, -4, 1, 0);

    EXPECT_THAT(listener->calls(), ElementsAre(notifyCall(11, 0, 0, 98100), notifyCall(12, -4, 1, 0)));
}

TEST_F(FMRadioClientTest, RdsDataReachesTheListenerWithTheSamePointerAndLength) {
    const char group[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const char emptyPacket[1] = {0};
    const char* text = "RADIO 1";
    client->setListener(listener);

    client->sendRdsRawData(group, 8);
    client->sendRdsRawData(emptyPacket, 1);
    client->sendRdsInfo(text, 99);

    auto calls = listener->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (ListenerCall{"sendRdsRawData", {8}, group, {}, {}}));
    EXPECT_EQ(calls[1], (ListenerCall{"sendRdsRawData", {1}, emptyPacket, {}, {}}));
    EXPECT_EQ(calls[1].contents, std::string(1, '\0'));
    EXPECT_EQ(calls[2], (ListenerCall{"sendRdsInfo", {99}, text, {}, {}}));
}

TEST_F(FMRadioClientTest, TransactionsFromTheServiceReachTheListener) {
    client->setListener(listener);
    auto fromService = sp<BpFMRadioClient>(new BpFMRadioClient(client));
    const char group[8] = {'\x12', '\x34', 0, 1, 'A', 'B', 'C', 'D'};

    fromService->notify(11, 0, 0, 98100);
    fromService->sendRdsRawData(group, 8);

    auto calls = listener->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], notifyCall(11, 0, 0, 98100));
    EXPECT_EQ(calls[1].operation, "sendRdsRawData");
    EXPECT_EQ(calls[1].values, std::vector<int>{8});
    EXPECT_EQ(calls[1].contents, std::string(group, 8));
}

TEST_F(FMRadioClientTest, InTheServicesProcessIsItsOwnInterface) {
    EXPECT_EQ(IFMRadioClient::asInterface(client).get(), static_cast<IFMRadioClient*>(client.get()));
}

TEST_F(FMRadioClientTest, ListenerRunsOnTheDeliveringThreadBeforeTheCallbackReturns) {
    client->setListener(listener);
    std::thread::id deliverer;
    size_t callsWhenReturned = 0;

    std::thread thread([&] {
        deliverer = std::this_thread::get_id();
        client->notify(11, 0, 0, 98100);
        callsWhenReturned = listener->calls().size();
    });
    thread.join();

    EXPECT_EQ(callsWhenReturned, 1u);
    auto calls = listener->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, deliverer);
}

TEST_F(FMRadioClientTest, SetListenerWithTheStoredListenerKeepsItAlive) {
    wp<RecordingListener> weak = listener;
    client->setListener(listener);
    listener.clear();

    client->setListener(weak.promote());

    sp<RecordingListener> stored = weak.promote();
    ASSERT_NE(stored, nullptr);
    client->notify(5, 0, 1, 0);
    EXPECT_THAT(stored->calls(), ElementsAre(notifyCall(5, 0, 1, 0)));
}

TEST_F(FMRadioClientTest, SetListenerWithANewListenerReleasesTheOld) {
    wp<RecordingListener> old = listener;
    client->setListener(listener);
    listener.clear();
    auto replacement = sp<RecordingListener>(new RecordingListener());

    client->setListener(replacement);

    EXPECT_EQ(old.promote(), nullptr);
    client->notify(3, 0, 0, 0);
    EXPECT_THAT(replacement->calls(), ElementsAre(notifyCall(3, 0, 0, 0)));
}

TEST_F(FMRadioClientTest, DestroyingTheClientReleasesTheListener) {
    wp<RecordingListener> weak = listener;
    client->setListener(listener);
    listener.clear();

    client.clear();

    EXPECT_EQ(weak.promote(), nullptr);
}

TEST_F(FMRadioClientTest, BinderDiedHasNoEffect) {
    client->setListener(listener);

    client->binderDied(wp<IBinder>(sp<IBinder>(client)));

    EXPECT_THAT(listener->calls(), IsEmpty());
    client->notify(1, 0, 0, 0);
    EXPECT_THAT(listener->calls(), ElementsAre(notifyCall(1, 0, 0, 0)));
}

// A listener that notices being destroyed while one of its callbacks runs.
class CountingListener : public FMRadioListener {
public:
    struct Census {
        std::atomic<int> created{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> destroyedInCallback{0};
    };

    explicit CountingListener(Census& census) : mCensus(census) { ++mCensus.created; }
    ~CountingListener() override {
        if (mActive.load() != 0) ++mCensus.destroyedInCallback;
        ++mCensus.destroyed;
    }

    void notify(int, int, int, int) override { count(); }
    void sendRdsInfo(const char*, int) override { count(); }
    void sendRdsRawData(const char*, int) override { count(); }

private:
    // Touches the object's own memory, so that a call on a freed listener
    // shows under the sanitizers as well.
    void count() {
        ++mActive;
        ++mCallsHere;
        --mActive;
    }

    Census& mCensus;
    std::atomic<int> mActive{0};
    std::atomic<long> mCallsHere{0};
};

TEST_F(FMRadioClientTest, SwappingListenersDuringCallbacksOnOtherThreadsIsSafe) {
    constexpr int kDeliverers = 4;
    constexpr int kCallsEach = 20000;
    constexpr int kSwaps = 3000;
    CountingListener::Census census;
    const char group[8] = {};
    std::atomic<bool> go{false};

    std::vector<std::thread> deliverers;
    for (int t = 0; t < kDeliverers; ++t) {
        deliverers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kCallsEach; ++i) {
                switch ((i + t) % 3) {
                    case 0: client->notify(i, 0, 0, t); break;
                    case 1: client->sendRdsRawData(group, 8); break;
                    default: client->sendRdsInfo("PS", 2); break;
                }
            }
        });
    }
    std::thread swapper([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kSwaps; ++i) {
            if (i % 3 == 2) {
                client->setListener(nullptr);
            } else {
                client->setListener(sp<CountingListener>(new CountingListener(census)));
            }
        }
    });
    go = true;
    swapper.join();
    for (auto& thread : deliverers) thread.join();

    auto last = sp<RecordingListener>(new RecordingListener());
    client->setListener(last);
    client->notify(7, 0, 0, 0);
    EXPECT_THAT(last->calls(), ElementsAre(notifyCall(7, 0, 0, 0)));
    EXPECT_EQ(census.destroyedInCallback.load(), 0);
    EXPECT_EQ(census.created.load(), census.destroyed.load());
}

}  // namespace
}  // namespace android::test
