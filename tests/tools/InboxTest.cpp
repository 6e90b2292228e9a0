// The session's inbox: order, selective taking, deadlines, and its bound.
#include "fmradio/Inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace fmradio {
namespace {

using namespace std::chrono_literals;

Item event(int code) {
    Item item;
    item.kind = Item::Kind::Event;
    item.event = code;
    return item;
}

Item line(const char* text) {
    Item item;
    item.kind = Item::Kind::Line;
    item.text = text;
    return item;
}

bool any(const Item&) {
    return true;
}
bool notInput(const Item& item) {
    return !item.isInput();
}

// Generous: reached only when a test is about to fail.
Inbox::Clock::time_point bound() {
    return Inbox::Clock::now() + 10s;
}

TEST(InboxTest, TakesTheFirstAcceptedItemAndKeepsTheRestInOrder) {
    Inbox inbox;
    inbox.push(line("tune 98.1"));
    inbox.push(event(11));
    inbox.push(line("seek up"));

    std::optional<Item> taken = inbox.take(notInput, bound());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->event, 11);
    EXPECT_EQ(inbox.take(any, bound())->text, "tune 98.1");
    EXPECT_EQ(inbox.take(any, bound())->text, "seek up");
}

TEST(InboxTest, AnItemPutBackComesNext) {
    Inbox inbox;
    inbox.push(event(1));
    inbox.pushFront(line("status"));
    EXPECT_EQ(inbox.take(any, bound())->text, "status");
}

TEST(InboxTest, GivesUpAtTheDeadline) {
    Inbox inbox;
    inbox.push(line("status"));
    EXPECT_FALSE(inbox.take(notInput, Inbox::Clock::now() + 10ms));
    EXPECT_TRUE(inbox.take(any, bound()));
}

TEST(InboxTest, WakesForAnItemFromAnotherThread) {
    Inbox inbox;
    std::thread sender([&] { inbox.push(event(12)); });
    std::optional<Item> taken = inbox.take(notInput, bound());
    sender.join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->event, 12);
}

TEST(InboxTest, DropsTheServicesItemsBeyondItsBoundButNotTheSessions) {
    Inbox inbox;
    for (size_t i = 0; i < Inbox::kMaxItems + 10; ++i) inbox.push(event(10));
    Item interrupt;
    interrupt.kind = Item::Kind::Interrupt;
    inbox.push(interrupt);
    inbox.push(line("quit"));

    size_t items = 0;
    bool sawInterrupt = false;
    bool sawLine = false;
    while (std::optional<Item> item = inbox.take(any, Inbox::Clock::now())) {
        ++items;
        sawInterrupt |= item->kind == Item::Kind::Interrupt;
        sawLine |= item->kind == Item::Kind::Line;
    }
    EXPECT_EQ(items, Inbox::kMaxItems + 2);
    EXPECT_TRUE(sawInterrupt);
    EXPECT_TRUE(sawLine);
}

// Input is held back while `limit` of its kind wait, and goes in as soon
// as one is taken; items of other kinds do not count.
TEST(InboxTest, APusherWaitsForRoomAndGoesOnOnceALineIsTaken) {
    Inbox inbox;
    inbox.push(event(11));
    inbox.pushWhenRoom(line("tune 88.9"), 2);
    inbox.pushWhenRoom(line("tune 93.3"), 2);
    std::atomic<bool> pushed{false};
    std::thread reader([&] {
        inbox.pushWhenRoom(line("tune 101.8"), 2);
        pushed = true;
    });
    // The third line waits: only taking one makes room. Whether the reader
    // has reached its wait yet or not, it cannot have pushed.
    EXPECT_FALSE(inbox.peek([](const Item& i) { return i.text == "tune 101.8"; }));
    EXPECT_FALSE(pushed);
    EXPECT_EQ(inbox.take(notInput, bound())->event, 11);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(inbox.take(any, bound())->text, "tune 88.9");
    std::optional<Item> third =
        inbox.take([](const Item& i) { return i.text == "tune 101.8"; }, bound());
    reader.join();
    ASSERT_TRUE(third);
    EXPECT_TRUE(pushed);
    EXPECT_EQ(inbox.take(any, bound())->text, "tune 93.3");
}

}  // namespace
}  // namespace fmradio
