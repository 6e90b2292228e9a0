// --json lines parse back, whatever bytes the service or the air sent.
#include "fmradio/Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fmradio/StationTable.h"

namespace fmradio {
namespace {

// A raw newline would split one object over two lines, so it is looked for before parsing.
// Malformed JSON makes nlohmann's parse throw, which fails the test that called.
nlohmann::json parse(const JsonObject& object) {
    const std::string line = object.text();
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    return nlohmann::json::parse(line);
}

TEST(JsonTest, WritesEachKindOfValue) {
    const nlohmann::json j = parse(JsonObject()
                                       .str("type", "station")
                                       .num("frequency_khz", 98100)
                                       .num("negative", -7)
                                       .boolean("muted", true)
                                       .null("ps")
                                       .strings("blocks", {"D302", "0148"}));
    EXPECT_EQ(j["type"], "station");
    EXPECT_EQ(j["frequency_khz"], 98100);
    EXPECT_EQ(j["negative"], -7);
    EXPECT_EQ(j["muted"], true);
    EXPECT_TRUE(j["ps"].is_null());
    EXPECT_EQ(j["blocks"], nlohmann::json::array({"D302", "0148"}));
}

TEST(JsonTest, KeepsTheOrderOfMembers) {
    // The text itself is compared, because nlohmann::json sorts its members by name and would hide
    // their order.
    EXPECT_EQ(JsonObject().str("type", "tuned").num("frequency_khz", 98100).text(),
              R"({"type":"tuned","frequency_khz":98100})");
}

TEST(JsonTest, EscapesQuotesBackslashesAndControlCharacters) {
    // The explicit length of 23 counts each escape as one byte and leaves out the terminating NUL;
    // it has to change with the literal.
    const std::string tricky = std::string("say \"hi\" \\ \n\t\x01\x1B[0m\x7F end", 23);
    const nlohmann::json j = parse(JsonObject().str("text", tricky));
    EXPECT_EQ(j["text"], tricky);
}

// C1 controls and bidirectional overrides are escaped too: the line holds
// only printable text, and the value parses back to what was sent.
TEST(JsonTest, EscapesC1ControlsAndBidirectionalOverrides) {
    // The literal is split where a hex digit follows an escape, since \x takes as many digits as
    // it can: the 2 after \x9B and the a after \xAE would become part of it. The bytes encode
    // U+009B, U+202E, U+2069 and, last, a plain é.
    const std::string tricky =
        "P\xC2\x9B"
        "2J \xE2\x80\xAE"
        "abc\xE2\x81\xA9 \xC3\xA9";
    const JsonObject object = JsonObject().str("ps", tricky);
    // The é stays as its two UTF-8 bytes; they stand outside the raw literals, where \x is no
    // escape.
    EXPECT_EQ(object.text(), R"({"ps":"P\u009b2J \u202eabc\u2069 )"
                             "\xC3\xA9"
                             R"("})");
    EXPECT_EQ(parse(object)["ps"], tricky);
}

TEST(JsonTest, InvalidUtf8BecomesTheReplacementCharacter) {
    // FF never occurs in UTF-8, and C3 needs a continuation byte, which Z is not. Each becomes one
    // U+FFFD (EF BF BD) and the Z survives. Member names are treated like values.
    const nlohmann::json j = parse(JsonObject().str("ps", "A\xFF\xC3Z").str("k\xFE", "v"));
    EXPECT_EQ(j["ps"], "A\xEF\xBF\xBD\xEF\xBF\xBDZ");
    EXPECT_EQ(j["k\xEF\xBF\xBD"], "v");
}

TEST(JsonTest, StationsCarryWhatWasReceivedAndNullForTheRest) {
    Station full{88900, {}, Reception{48000, false}};
    full.rds.pi = 0xD302;
    full.rds.ps = "POP 889";
    full.rds.pty = 10;
    full.rds.ptyName = "Pop Music";
    full.rds.radioText = "Now playing";
    full.rds.radioTextAb = 'B';
    // 1740837780 is 14:03 UTC on 2025-03-01; the offset of 60 minutes makes it 15:03+01:00 in the
    // output.
    full.rds.clock = RdsClock{1740837780, 60};
    full.rds.tp = true;
    full.rds.ta = false;
    full.rds.music = true;
    full.rds.di = 1;
    full.rds.ptyn = "Charts";
    full.rds.afKHz = {88900, 101800};
    const nlohmann::json j = parse(stationJson(full));
    // Comparing whole objects also catches a member too many or missing. The signal of 48000 out
    // of 65535 is 73.2 percent, written as 73.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"type":"station","frequency_khz":88900,"pi":"D302",
        "ps":"POP 889","pty":10,"pty_name":"Pop Music","radiotext":"Now playing",
        "radiotext_ab":"B","clock":"2025-03-01T15:03+01:00","tp":true,"ta":false,"music":true,
        "di":1,"ptyn":"Charts","af_khz":[88900,101800],"signal":48000,"signal_percent":73,"stereo":false})"));

    // The station above has no rds_read member; it shows up here once rdsRead is false.
    Station notRead{93300, {}, Reception{65535, true}};
    notRead.rdsRead = false;
    EXPECT_EQ(parse(stationJson(notRead))["rds_read"], false);
    EXPECT_EQ(parse(stationJson(notRead))["signal_percent"], 100);

    // Without a reception the signal and stereo members are left out altogether, while unknown RDS
    // fields are null and the frequency list is empty.
    const nlohmann::json silent = parse(stationJson(Station{91700, {}, std::nullopt}));
    EXPECT_EQ(silent, nlohmann::json::parse(R"({"type":"station","frequency_khz":91700,"pi":null,
        "ps":null,"pty":null,"pty_name":null,"radiotext":null,"radiotext_ab":null,"clock":null,
        "tp":null,"ta":null,"music":null,"di":null,"ptyn":null,"af_khz":[]})"));
}

}  // namespace
}  // namespace fmradio
