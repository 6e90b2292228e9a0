// The listener copies each callback into the inbox, whatever the service sent.
#include "fmradio/RadioListener.h"

#include <gtest/gtest.h>

namespace fmradio {
namespace {

using namespace std::chrono_literals;

class RadioListenerTest : public testing::Test {
protected:
    // Takes the oldest item. If none comes within ten seconds the test fails but goes on with a
    // default Item, so callers need no check of their own.
    Item next() {
        std::optional<Item> item =
            inbox->take([](const Item&) { return true; }, Inbox::Clock::now() + 10s);
        EXPECT_TRUE(item);
        return item.value_or(Item());
    }

    // Must stay declared before listener, whose initialiser uses it: members are initialised in
    // the order of their declaration.
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    android::sp<RadioListener> listener = new RadioListener(inbox);
};

TEST_F(RadioListenerTest, CopiesEventsAndData) {
    listener->notify(11, 0, 0, 98100);
    // The casts are needed where char is signed: values above 0x7F would be a narrowing error
    // inside the braces.
    const char group[8] = {0x02, char(0xD3), 0x48, 0x01, char(0xCD), char(0xE0), 0x4F, 0x50};
    listener->sendRdsRawData(group, 8);

    const Item event = next();
    EXPECT_EQ(event.kind, Item::Kind::Event);
    EXPECT_EQ(event.event, 11);
    EXPECT_EQ(event.status, 0);
    EXPECT_EQ(event.value, 98100);
    const Item data = next();
    EXPECT_EQ(data.kind, Item::Kind::RdsData);
    EXPECT_EQ(std::vector<uint8_t>(data.data.begin(), data.data.end()),
              std::vector<uint8_t>(group, group + 8));
}

TEST_F(RadioListenerTest, TakesNoMoreThanTheStubDeliversAndNothingFromNull) {
    const std::vector<char> bytes(100, 'x');
    // Of 100 bytes 64 arrive. A null pointer or a negative length still queues an item, only an
    // empty one.
    listener->sendRdsRawData(bytes.data(), 100);
    listener->sendRdsRawData(nullptr, 8);
    listener->sendRdsRawData(bytes.data(), -5);
    listener->sendRdsInfo(nullptr, 3);

    EXPECT_EQ(next().data.size(), 64u);
    EXPECT_TRUE(next().data.empty());
    EXPECT_TRUE(next().data.empty());
    const Item info = next();
    EXPECT_EQ(info.kind, Item::Kind::RdsInfo);
    EXPECT_EQ(info.text, "");
    // The length is passed on as the service gave it, even with no text to go with it.
    EXPECT_EQ(info.length, 3);
}

TEST_F(RadioListenerTest, TellsOfTheServicesDeath) {
    listener->binderDied(nullptr);
    EXPECT_EQ(next().kind, Item::Kind::ServiceDied);
}

}  // namespace
}  // namespace fmradio
