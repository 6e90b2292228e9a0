// The PS and the RadioText as a listener sees them: only whole and
// consistent, never a mix of two texts, also from a station that changes
// its text without toggling the A/B flag and from vivid, whose groups mix
// blocks of its two texts.
#include "fmradio/RdsDecoder.h"

#include <gtest/gtest.h>

#include <set>

#include "RdsStream.h"

namespace fmradio {
namespace {

using test::loadGroups;
using test::psGroup;
using test::radioTextGroup;
using test::radioTextRound;
using test::RawGroup;

constexpr uint16_t kPi = 0xD302;
const std::string kFirst = "Now playing: the Top 40 countdown with Mia and Jonas";
const std::string kSecond = "Traffic: A9 northbound closed between exits 12 and 14";

class RdsTextTest : public testing::Test {
protected:
    // Feeds the groups; every RadioText shown on the way.
    std::vector<std::string> feed(const std::vector<RawGroup>& groups) {
        std::vector<std::string> shown;
        for (const RawGroup& group : groups) {
            if (decoder.add(group.data(), group.size()).changed & kRdsRadioText)
                shown.push_back(decoder.info().radioText);
        }
        return shown;
    }

    RdsDecoder decoder;
};

TEST_F(RdsTextTest, ATextIsShownOnceItHasComeTwiceAndNotBefore) {
    EXPECT_TRUE(feed(radioTextRound(kPi, kFirst)).empty());
    EXPECT_EQ(decoder.info().radioText, "");
    EXPECT_EQ(feed(radioTextRound(kPi, kFirst)), std::vector<std::string>{kFirst});
    EXPECT_TRUE(feed(radioTextRound(kPi, kFirst)).empty()) << "a text that repeats is no change";
}

// The station's new text begins in the middle of a round: the old one stays
// until the new one is whole, and no mix of the two is ever shown.
TEST_F(RdsTextTest, ATextChangedWithoutTheAbFlagIsShownWholeOrNotAtAll) {
    feed(radioTextRound(kPi, kFirst));
    feed(radioTextRound(kPi, kFirst));
    // Segments 0 to 5 of the old text, then the new one from segment 6 on.
    const std::vector<RawGroup> old = radioTextRound(kPi, kFirst);
    std::vector<RawGroup> switching(old.begin(), old.begin() + 6);
    for (unsigned round = 0; round < 2; ++round) {
        const std::vector<RawGroup> next = radioTextRound(kPi, kSecond, round == 0 ? 6 : 0);
        switching.insert(switching.end(), next.begin(), next.end());
    }
    EXPECT_EQ(feed(switching), std::vector<std::string>{kSecond});
    EXPECT_EQ(decoder.info().radioTextAb, 'A');
}

TEST_F(RdsTextTest, OneSegmentThatChangesTakesOneMoreRound) {
    feed(radioTextRound(kPi, kFirst));
    feed(radioTextRound(kPi, kFirst));
    std::string edited = kFirst;
    edited.replace(13, 3, "TOP");
    EXPECT_EQ(feed(radioTextRound(kPi, edited)), std::vector<std::string>{});
    EXPECT_EQ(feed(radioTextRound(kPi, edited)), std::vector<std::string>{edited});
}

// vivid's way: each 2A group takes block C from one text and block D from
// the other, or both from one, by turns.
TEST_F(RdsTextTest, SegmentsThatMixTwoTextsAreNeverShown) {
    const std::string a = "An example of Radio Text as transmitted by the Radio Data System";
    const std::string b = " The Radio Data System can switch between different Radio Texts ";
    std::vector<RawGroup> mixed;
    for (unsigned round = 0; round < 8; ++round) {
        for (unsigned segment = 0; segment < 16; ++segment) {
            RawGroup group = radioTextGroup(kPi, segment, a);
            const RawGroup other = radioTextGroup(kPi, segment, b);
            // Block C (bytes 4, 5) of the other text in every other group.
            if ((segment + round) % 2 == 0)
                std::copy(other.begin() + 4, other.begin() + 6, group.begin() + 4);
            mixed.push_back(group);
        }
    }
    EXPECT_TRUE(feed(mixed).empty());
}

TEST_F(RdsTextTest, AShortTextNeedsOnlyTheSegmentsUpToItsEnd) {
    const std::string text = "Hits of the 60s";  // 4 segments with its carriage return
    std::vector<RawGroup> groups;
    for (unsigned round = 0; round < 2; ++round) {
        for (unsigned segment = 0; segment < 4; ++segment)
            groups.push_back(radioTextGroup(kPi, segment, text));
    }
    EXPECT_EQ(feed(groups), std::vector<std::string>{text});
}

TEST_F(RdsTextTest, ThePsIsShownOnceWholeTwice) {
    unsigned changed = 0;
    for (unsigned round = 0; round < 2; ++round) {
        for (unsigned segment = 0; segment < 4; ++segment) {
            const RawGroup group =
                psGroup(kPi, segment, round == 0 && segment == 3 ? "POP 8  X" : "POP 889 ");
            changed |= decoder.add(group.data(), group.size()).changed;
            if (round == 0) {
                EXPECT_EQ(decoder.info().ps, "");
            }
        }
    }
    // The last segment changed in the second round: one more round.
    EXPECT_EQ(decoder.info().ps, "");
    for (unsigned segment = 0; segment < 4; ++segment) {
        const RawGroup group = psGroup(kPi, segment, "POP 889 ");
        changed |= decoder.add(group.data(), group.size()).changed;
    }
    EXPECT_EQ(decoder.info().ps, "POP 889");
    EXPECT_TRUE(changed & kRdsPs);
}

// vivid at 97.0 MHz, recorded: every RadioText shown is one of its two, as
// rds-ctl decodes them, and the PS is its own.
TEST_F(RdsTextTest, VividsStreamShowsOnlyItsOwnTexts) {
    const std::set<std::string> vivid = {
        "An example of Radio Text as transmitted by the Radio Data System",
        " The Radio Data System can switch between different Radio Texts"};
    const std::vector<RawGroup> groups = loadGroups("vivid97");
    ASSERT_GT(groups.size(), 300u);
    for (const std::string& text : feed(groups)) EXPECT_EQ(vivid.count(text), 1u) << '"' << text << '"';
    EXPECT_EQ(decoder.info().ps, " 97000.0");
    ASSERT_TRUE(decoder.info().pi.has_value());
    EXPECT_EQ(*decoder.info().pi, 0x8088);
}

// The texts as they fill, kept beside the whole ones for --partial: what
// has arrived, '_' where a segment has not, and nothing once it is whole.
TEST_F(RdsTextTest, ThePsFillsSegmentBySegmentUntilItIsWhole) {
    const char* const filling[] = {"PO", "POP", "POP 88", "POP 889"};
    for (unsigned segment = 0; segment < 4; ++segment) {
        const RawGroup group = psGroup(kPi, segment, "POP 889 ");
        EXPECT_TRUE(decoder.add(group.data(), group.size()).changed & kRdsPsPartial) << segment;
        EXPECT_EQ(decoder.info().psPartial, filling[segment]);
        EXPECT_EQ(decoder.info().ps, "");
    }
    unsigned changed = 0;
    for (unsigned segment = 0; segment < 4; ++segment) {
        const RawGroup group = psGroup(kPi, segment, "POP 889 ");
        changed |= decoder.add(group.data(), group.size()).changed;
    }
    EXPECT_EQ(decoder.info().ps, "POP 889");
    EXPECT_EQ(decoder.info().psPartial, "");
    EXPECT_TRUE(changed & kRdsPs);
    EXPECT_TRUE(changed & kRdsPsPartial) << "the partial text went as the whole one came";

    // A new PS fills beside the old one, which stays shown until the new
    // one is whole.
    const RawGroup group = psGroup(kPi, 0, "ROCK ON ");
    decoder.add(group.data(), group.size());
    EXPECT_EQ(decoder.info().ps, "POP 889");
    EXPECT_EQ(decoder.info().psPartial, "ROP 889");
}

TEST_F(RdsTextTest, ARadioTextFillsUpToItsEnd) {
    const std::vector<RawGroup> round = radioTextRound(kPi, "Hello world");
    ASSERT_EQ(round.size(), 3u) << "11 characters and the carriage return in segments of 4";
    decoder.add(round[1].data(), round[1].size());
    EXPECT_EQ(decoder.info().radioTextPartial, "____o wo")
        << "a placeholder where a segment is missing";
    decoder.add(round[2].data(), round[2].size());
    EXPECT_EQ(decoder.info().radioTextPartial, "____o world") << "cut at the carriage return";
    feed(round);
    feed(round);
    EXPECT_EQ(decoder.info().radioText, "Hello world");
    EXPECT_EQ(decoder.info().radioTextPartial, "");
}

// vivid's stream: the whole RadioText is always one of its two texts, while
// the text filling shows its mixes, which is why only --partial shows it.
TEST_F(RdsTextTest, VividsStreamFillsWithMixesThatAreNeverShownWhole) {
    const std::set<std::string> vivid = {
        "An example of Radio Text as transmitted by the Radio Data System",
        " The Radio Data System can switch between different Radio Texts"};
    std::set<std::string> partials;
    for (const RawGroup& group : loadGroups("vivid97")) {
        const RdsDecoder::Result result = decoder.add(group.data(), group.size());
        if (result.changed & kRdsRadioText) {
            EXPECT_EQ(vivid.count(decoder.info().radioText), 1u) << decoder.info().radioText;
        }
        if (!decoder.info().radioTextPartial.empty()) partials.insert(decoder.info().radioTextPartial);
        EXPECT_NE(decoder.info().radioTextPartial, decoder.info().radioText);
    }
    size_t mixes = 0;
    for (const std::string& partial : partials) {
        if (partial.find('_') == std::string::npos && vivid.count(partial) == 0) ++mixes;
    }
    EXPECT_GT(mixes, 0u) << "vivid's segments mix its two texts as they come";
}

}  // namespace
}  // namespace fmradio
