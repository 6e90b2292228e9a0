// What fmradio shows of the service's callbacks: every event and group for
// the events command, the station's changes for play.
#include "fmradio/Receiver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

#include "RdsStream.h"
#include "TextShape.h"

namespace fmradio {
namespace {

// A Printer whose output the test reads back.
class Captured {
public:
    explicit Captured(bool json)
        : mOut(std::tmpfile()), mErr(std::tmpfile()), printer(json, mOut, mErr) {}
    ~Captured() {
        std::fclose(mOut);
        std::fclose(mErr);
    }

    // Returns everything printed since the start, not just what is new since the last call. The
    // rewind also flushes what was written and lets the stream change from writing to reading; the
    // read then runs to the end of the file, where later output is appended.
    std::string out() const {
        std::rewind(mOut);
        std::string text;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, mOut)) text.append(buffer, n);
        return text;
    }

private:
    std::FILE* mOut;
    std::FILE* mErr;

public:
    // Declared after the two files because members are initialised in declaration order: the
    // printer's constructor is handed both streams, so they must be open by then.
    Printer printer;
};

// An event as the service reports it. Status 0 is shown as ok and 1 as failed; for the frequency
// events the value is in kHz, so 88900 reads 88.9 MHz.
Item event(int code, int status, int value) {
    Item item;
    item.kind = Item::Kind::Event;
    item.event = code;
    item.status = status;
    item.value = value;
    return item;
}

// The receiver tells the payloads apart by their bytes: a single 0 is a reset, 8 bytes are a
// group, and something else, such as 3 bytes, is shown raw.
Item data(std::vector<uint8_t> bytes) {
    Item item;
    item.kind = Item::Kind::RdsData;
    item.length = static_cast<int>(bytes.size());
    item.data = RawData(bytes.data(), bytes.size());
    return item;
}

TEST(ReceiverTest, ShowsEveryEventAndGroup) {
    Captured captured(false);
    Receiver receiver(captured.printer);
    receiver.show(Receiver::Show::Everything);
    receiver.onServiceItem(event(0, 0, 0));
    receiver.onServiceItem(event(11, 0, 88900));
    receiver.onServiceItem(event(12, 1, 0));
    receiver.onServiceItem(data({0}));
    // The blocks are printed high byte first, the reverse of their order in the item: bytes 02 D3
    // come out as D302. at() throws when the recording could not be loaded, so the test fails
    // instead of reading past an empty vector.
    receiver.onServiceItem(data(test::loadGroups("pop889").at(0)));
    receiver.onServiceItem(data({1, 2, 3}));
    EXPECT_EQ(captured.out(),
              "event  POWER_ON_CHIP        ok\n"
              "event  SET_FM_FREQ          ok  88.9 MHz\n"
              "event  SEEK_FM              failed\n"
              "rds    reset\n"
              "rds    0A   D302 0148 E0CD 504F\n"
              "raw    3 bytes  01 02 03\n");
}

TEST(ReceiverTest, GivesScriptsOneObjectPerEventAndGroup) {
    Captured captured(true);
    Receiver receiver(captured.printer);
    receiver.show(Receiver::Show::Everything);
    receiver.onServiceItem(event(10, 0, 100062));
    receiver.onServiceItem(data(test::loadGroups("pop889").at(1)));
    receiver.onServiceItem(data({0}));

    std::istringstream lines(captured.out());
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0],
              nlohmann::json::parse(
                  R"({"type":"event","code":10,"name":"GET_FM_FREQ","status":0,"value":100062})"));
    // Each group as redsea shows it: when it came, and what it said.
    nlohmann::json group = objects[1];
    // The receive time differs on each run, so only its shape is checked, with either sign of the
    // UTC offset, and it is then erased so that the rest can be compared exactly.
    const std::string received = group.value("rx_time", "");
    EXPECT_TRUE(test::shapedLike(received, "####-##-##T##:##:##.###+##:##") ||
                test::shapedLike(received, "####-##-##T##:##:##.###-##:##"))
        << group;
    group.erase("rx_time");
    // The clock follows from the blocks. The low two bits of 4141 and the upper 15 of DA7E give
    // day 32768 + 27967 = 60735, a Modified Julian Date that is 2025-03-01. E0C2 holds hour 14,
    // minute 3 and an offset of 2 half hours, so 14:03 UTC becomes 15:03+01:00.
    EXPECT_EQ(group, nlohmann::json::parse(R"({"type":"rds_group","group":"4A",
        "blocks":["D302","4141","DA7E","E0C2"],"clock":"2025-03-01T15:03+01:00"})"));
    EXPECT_EQ(objects[2], nlohmann::json::parse(R"({"type":"rds_reset"})"));
}

// RDS Spy's and redsea's input: a group a line, nothing else.
TEST(ReceiverTest, HexShowsOnlyTheGroupsBlocks) {
    Captured captured(false);
    // The third argument selects the hex output. It takes precedence over Show::Everything: the
    // event, the reset and the 3-byte payload below leave no line at all.
    Receiver receiver(captured.printer, false, true);
    receiver.show(Receiver::Show::Everything);
    receiver.onServiceItem(event(10, 0, 100062));
    receiver.onServiceItem(data(test::loadGroups("pop889").at(1)));
    receiver.onServiceItem(data({0}));
    receiver.onServiceItem(data({1, 2, 3}));
    EXPECT_EQ(captured.out(), "D302 4141 DA7E E0C2\n");
}

TEST(ReceiverTest, PlayShowsEachChangeOnce) {
    Captured captured(false);
    Receiver receiver(captured.printer);
    receiver.show(Receiver::Show::RdsChanges);
    // The second pass repeats the same station data, so it must add nothing to the output. No
    // Traffic line is expected either: this recording has TP off, as bit 10 of its first block B,
    // 0148, shows.
    for (int pass = 0; pass < 2; ++pass) {
        for (const test::RawGroup& group : test::loadGroups("pop889"))
            receiver.onServiceItem(data(group));
    }
    EXPECT_EQ(captured.out(),
              "PTY    Pop Music\n"
              "Clock  2025-03-01 15:03 (UTC+01:00)\n"
              "PS     POP 889\n"
              "Text   Now playing: the Top 40 countdown with Mia and Jonas\n");
}

// Without --partial a PS is shown only whole; with it each step as it
// fills, marked, and then the whole one, in text and as ps_partial in JSON.
TEST(ReceiverTest, PlayShowsTheTextsAsTheyFillOnlyWhereAsked) {
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "--partial" : "whole only");
        Captured text(false);
        Captured json(true);
        Receiver toText(text.printer);
        Receiver toJson(json.printer);
        // Both receivers get the same settings and then the same items, so the text and the JSON
        // output can be checked against one sequence of groups.
        for (Receiver* receiver : {&toText, &toJson}) {
            receiver->showPartial(partial);
            receiver->show(Receiver::Show::RdsChanges);
        }
        // The first round fills the PS two characters at a time, and the second confirms it, so
        // the whole PS appears only with the eighth group. Segment 1 is "P" and a blank, but the
        // step reads "POP" because trailing blanks are cut.
        for (int round = 0; round < 2; ++round) {
            for (unsigned segment = 0; segment < 4; ++segment) {
                const Item item = data(test::psGroup(0xD302, segment, "POP 889 "));
                toText.onServiceItem(item);
                toJson.onServiceItem(item);
            }
        }
        // PTY and TP count from the second group, as two agree.
        EXPECT_EQ(text.out(), partial ? "PS     PO\u2026\n"
                                        "PS     POP\u2026\n"
                                        "PTY    Pop Music\n"
                                        "Traffic TP\n"
                                        "PS     POP 88\u2026\n"
                                        "PS     POP 889\u2026\n"
                                        "PS     POP 889\n"
                                      : "PTY    Pop Music\n"
                                        "Traffic TP\n"
                                        "PS     POP 889\n");
        std::vector<std::string> partials;
        std::istringstream lines(json.out());
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json o = nlohmann::json::parse(line);
            // Objects without a partial PS lack the key. The four steps of the first round are
            // therefore all that is collected: the second round repeats the same characters, and
            // its last group replaces the partial text with the whole one.
            if (o.contains("ps_partial")) partials.push_back(o["ps_partial"]);
        }
        const std::vector<std::string> filling = {"PO", "POP", "POP 88", "POP 889"};
        EXPECT_EQ(partials, partial ? filling : std::vector<std::string>());
        // The decoder's own state ends the same with and without partial display; the setting
        // changes only what is printed.
        EXPECT_EQ(toJson.rds().psPartial, "");
        EXPECT_EQ(toJson.rds().ps, "POP 889");
    }
}

// "Traffic" fills the label's width: a blank still parts it from its value.
TEST(ReceiverTest, PlayShowsATrafficProgrammeWithItsLabelApart) {
    Captured captured(false);
    Receiver receiver(captured.printer);
    receiver.show(Receiver::Show::RdsChanges);
    // Two full rounds are needed for the PS line. PTY and TP are already settled by the second
    // group, which is why they come first.
    for (int round = 0; round < 2; ++round) {
        for (unsigned segment = 0; segment < 4; ++segment)
            receiver.onServiceItem(data(test::psGroup(0xD302, segment, "POP 889 ")));
    }
    EXPECT_EQ(captured.out(),
              "PTY    Pop Music\n"
              "Traffic TP\n"
              "PS     POP 889\n");
}

TEST(ReceiverTest, PlayGivesScriptsTheWholeStationAtEachChange) {
    Captured captured(true);
    Receiver receiver(captured.printer);
    receiver.show(Receiver::Show::RdsChanges);
    // The tuning event comes before the groups so that the receiver knows the frequency when it
    // prints its first station object; the loop below expects 88900 in each one.
    receiver.onServiceItem(event(11, 0, 88900));
    for (const test::RawGroup& group : test::loadGroups("pop889")) receiver.onServiceItem(data(group));

    std::istringstream lines(captured.out());
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
    ASSERT_GE(objects.size(), 3u);
    for (const nlohmann::json& o : objects) {
        EXPECT_EQ(o["type"], "station");
        EXPECT_EQ(o["frequency_khz"], 88900);
    }
    // Each change once, the station whole: PS before RadioText, as they came.
    EXPECT_TRUE(objects.front()["ps"].is_null());
    // Index of the first object in which the key has a value, or objects.size() if there is none.
    // A PS that never came would thus fail the comparison below; a RadioText that never came would
    // pass it, and is caught by the check of the last object.
    const auto firstWith = [&](const char* key) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i][key].is_null()) return i;
        }
        return objects.size();
    };
    EXPECT_LT(firstWith("ps"), firstWith("radiotext"));
    EXPECT_EQ(objects.back()["ps"], "POP 889");
    EXPECT_EQ(objects.back()["radiotext"], "Now playing: the Top 40 countdown with Mia and Jonas");
    EXPECT_EQ(objects.back()["clock"], "2025-03-01T15:03+01:00");
    // Compares neighbours only: a value may return later, but no object may repeat the one just
    // before it.
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_NE(objects[i], objects[i - 1]);
}

// A broadcaster's control characters never reach the terminal: the text
// shows U+FFFD where the PS carried CSI, and JSON escapes it.
TEST(ReceiverTest, APsCarryingCsiIsShownWithoutIt) {
    Captured text(false);
    Captured json(true);
    Receiver shown(text.printer);
    Receiver scripted(json.printer);
    shown.show(Receiver::Show::RdsChanges);
    scripted.show(Receiver::Show::RdsChanges);
    for (const test::RawGroup& group : test::loadGroups("csi")) {
        shown.onServiceItem(data(group));
        scripted.onServiceItem(data(group));
    }
    // The decoder keeps the control character, U+009B or C2 9B in UTF-8; it is replaced or escaped
    // only on output. The literal is split because "\x9B2" would be read as one longer hex escape.
    ASSERT_EQ(shown.rds().ps,
              "P\xC2\x9B"
              "2J");
    EXPECT_EQ(text.out(),
              "PTY    Pop Music\nPS     P\xEF\xBF\xBD"
              "2J\n");
    const std::string out = json.out();
    EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos) << out;
    // Takes the last line. The search starts at size() - 2 to skip the final newline: in "a\nb\n"
    // it finds index 1, and the line starts at 2. With a single line rfind gives npos, and npos +
    // 1 wraps to 0, the start of the output.
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    EXPECT_EQ(nlohmann::json::parse(last)["ps"],
              "P\xC2\x9B"
              "2J")
        << last;
    EXPECT_NE(last.find(R"("ps":"P\u009b2J")"), std::string::npos) << last;
}

// Without a call to show() nothing is printed, not even for the event or the reset, yet the groups
// are still decoded. A reset raises the count by one and clears the PS decoded so far.
TEST(ReceiverTest, DecodesQuietlyAndCountsResets) {
    Captured captured(false);
    Receiver receiver(captured.printer);
    receiver.onServiceItem(event(11, 0, 88900));
    for (const test::RawGroup& group : test::loadGroups("pop889")) receiver.onServiceItem(data(group));
    EXPECT_EQ(receiver.rds().ps, "POP 889");
    EXPECT_EQ(receiver.resets(), 0u);

    receiver.onServiceItem(data({0}));
    EXPECT_EQ(receiver.resets(), 1u);
    EXPECT_EQ(receiver.rds().ps, "");
    EXPECT_EQ(captured.out(), "");
}

}  // namespace
}  // namespace fmradio
