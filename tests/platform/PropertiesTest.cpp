/*
 * Exercises the property store through its C interface: single sets and gets, "key=value"
 * assignments and whole files of them. The store outlives a single test, so the fixture empties it
 * before and after each one, and no test may rely on what another has set. Values are read back
 * through get(), and files to load come from writeFile(), whose path the fixture unlinks at the
 * end. Where a file has a bad line, the tests also read keys back to see that the good lines were
 * not stored either.
 */
#include <cutils/properties.h>
#include <cutils/properties_host.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { property_clear_all(); }
    void TearDown() override {
        property_clear_all();
        if (!mPath.empty()) unlink(mPath.c_str());
    }

    // Reads into a buffer of the full PROPERTY_VALUE_MAX and checks on every call that the
    // returned length matches the text. With a null defaultValue an unset key reads as "".
    std::string get(const char* key, const char* defaultValue = nullptr) {
        char value[PROPERTY_VALUE_MAX];
        const int length = property_get(key, value, defaultValue);
        EXPECT_EQ(static_cast<size_t>(length), strlen(value));
        return value;
    }

    // Writes by length, so a NUL byte inside contents reaches the file too. The returned pointer
    // belongs to mPath, and TearDown() unlinks only that one path, so call this once per test.
    const char* writeFile(const std::string& contents) {
        char path[] = "/tmp/properties-test-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        close(fd);
        mPath = path;
        return mPath.c_str();
    }

    std::string mPath;
};

TEST_F(PropertiesTest, UnsetKeyYieldsDefaultOrEmpty) {
    EXPECT_EQ(get("fm.rx.seek.rssi", "15"), "15");
    EXPECT_EQ(get("fm.rx.seek.rssi"), "");
    // A null key is answered like an unset one, with the default.
    EXPECT_EQ(get(nullptr, "d"), "d");
}

TEST_F(PropertiesTest, SetValueIsReadBackAndReplaced) {
    ASSERT_EQ(property_set("fm.rx.seek.rssi", "20"), 0);
    EXPECT_EQ(get("fm.rx.seek.rssi", "15"), "20");
    ASSERT_EQ(property_set("fm.rx.seek.rssi", "7"), 0);
    EXPECT_EQ(get("fm.rx.seek.rssi", "15"), "7");
    // The empty text reads as unset.
    ASSERT_EQ(property_set("fm.rx.seek.rssi", ""), 0);
    EXPECT_EQ(get("fm.rx.seek.rssi", "15"), "15");
}

TEST_F(PropertiesTest, KeyAndValueLimits) {
    // Both limits count the terminating NUL, so the longest accepted text is one character shorter
    // than the constant.
    const std::string longestKey(PROPERTY_KEY_MAX - 1, 'k');
    const std::string longestValue(PROPERTY_VALUE_MAX - 1, 'v');
    EXPECT_EQ(property_set(longestKey.c_str(), longestValue.c_str()), 0);
    EXPECT_EQ(get(longestKey.c_str()), longestValue);

    const std::string tooLongKey(PROPERTY_KEY_MAX, 'k');
    const std::string tooLongValue(PROPERTY_VALUE_MAX, 'v');
    EXPECT_EQ(property_set(tooLongKey.c_str(), "x"), -1);
    EXPECT_EQ(property_set("a.key", tooLongValue.c_str()), -1);
    // The refused set must not have stored a shortened value, so the default comes back.
    EXPECT_EQ(get("a.key", "unchanged"), "unchanged");
    EXPECT_EQ(property_set("", "x"), -1);
    EXPECT_EQ(property_set(nullptr, "x"), -1);
}

TEST_F(PropertiesTest, LongDefaultIsCut) {
    // Of these PROPERTY_VALUE_MAX + 10 characters, the first PROPERTY_VALUE_MAX - 1 must survive,
    // which leaves room for the terminator.
    const std::string tooLong(PROPERTY_VALUE_MAX + 10, 'd');
    EXPECT_EQ(get("unset.key", tooLong.c_str()), tooLong.substr(0, PROPERTY_VALUE_MAX - 1));
}

TEST_F(PropertiesTest, AssignmentSetsOneProperty) {
    EXPECT_EQ(property_set_assignment("fm.rx.seek.rssi=30"), 0);
    EXPECT_EQ(get("fm.rx.seek.rssi"), "30");
    // Blanks around the key and the value are dropped, while the one inside the value stays.
    EXPECT_EQ(property_set_assignment(" spaced.key = a b "), 0);
    EXPECT_EQ(get("spaced.key"), "a b");
    // The first '=' ends the key, and any later one belongs to the value.
    EXPECT_EQ(property_set_assignment("with.equals=x=y"), 0);
    EXPECT_EQ(get("with.equals"), "x=y");
}

struct MalformedAssignment {
    const char* name;
    std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const MalformedAssignment& c, std::ostream* os) {
    *os << c.name;
}

class MalformedAssignmentTest : public PropertiesTest,
                                public ::testing::WithParamInterface<MalformedAssignment> {};

TEST_P(MalformedAssignmentTest, IsRefusedWithEinval) {
    errno = 0;
    EXPECT_EQ(property_set_assignment(GetParam().text.c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
}

// The last two cases exceed their limit by a single character, and BlankKey has a key that is
// empty once trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedAssignmentTest,
    ::testing::Values(MalformedAssignment{"NoEquals", "fm.rx.seek.rssi"},
                      MalformedAssignment{"EmptyKey", "=5"}, MalformedAssignment{"BlankKey", "  =5"},
                      MalformedAssignment{"KeyTooLong", std::string(PROPERTY_KEY_MAX, 'k') + "=1"},
                      MalformedAssignment{"ValueTooLong", "k=" + std::string(PROPERTY_VALUE_MAX, 'v')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertiesTest, LoadFileSetsEveryLineAndSkipsCommentsAndBlanks) {
    // The "\r" of a DOS line ending must not end up in the value "yes", and the last line must
    // count without a newline.
    const char* path = writeFile(
        "# tuner settings\n\nfm.rx.seek.rssi=25\n  # indented comment\n"
        "fm.other = yes\r\nlast.line=no newline");
    int badLine = -1;
    ASSERT_EQ(property_load_file(path, &badLine), 0);
    EXPECT_EQ(badLine, -1);
    EXPECT_EQ(get("fm.rx.seek.rssi"), "25");
    EXPECT_EQ(get("fm.other"), "yes");
    EXPECT_EQ(get("last.line"), "no newline");
}

TEST_F(PropertiesTest, LoadFileReportsBadLineAndSetsNothing) {
    const char* path = writeFile("# header\nfirst=1\n\nsecond 2\nthird=3\n");
    int badLine = 0;
    errno = 0;
    EXPECT_EQ(property_load_file(path, &badLine), -1);
    EXPECT_EQ(errno, EINVAL);
    // Comments and blank lines are counted too: "# header" is 1, "first=1" is 2, the blank is 3
    // and "second 2" is 4.
    EXPECT_EQ(badLine, 4);
    EXPECT_EQ(get("first", "unset"), "unset");
    EXPECT_EQ(get("third", "unset"), "unset");
    // The line number is optional.
    EXPECT_EQ(property_load_file(path, nullptr), -1);
}

TEST_F(PropertiesTest, LoadFileRefusesANulByteWithItsLineAndSetsNothing) {
    // The explicit length keeps the text after the NUL: 8 + 8 + 1 + 9 = 26 bytes.
    const char* path = writeFile(std::string("first=1\nsecond=2\0trailing\n", 26));
    int badLine = 0;
    errno = 0;
    EXPECT_EQ(property_load_file(path, &badLine), -1);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(badLine, 2);
    EXPECT_EQ(get("first", "unset"), "unset");
}

TEST_F(PropertiesTest, LoadFileRefusesAFileOverTheBound) {
    // A single comment line, one byte over the bound, so nothing but its size can be refused.
    const char* path = writeFile(std::string(PROPERTY_FILE_MAX, '#') + "\n");
    errno = 0;
    EXPECT_EQ(property_load_file(path, nullptr), -1);
    EXPECT_EQ(errno, EFBIG);
}

TEST_F(PropertiesTest, LoadFileRefusesWhatIsNotARegularFileWithoutReadingIt) {
    // The two devices never reach an end of file, so a loader that read before checking the type
    // would not finish on them.
    for (const char* path : {"/dev/zero", "/dev/urandom", "/"}) {
        errno = 0;
        EXPECT_EQ(property_load_file(path, nullptr), -1) << path;
        EXPECT_EQ(errno, ENOTSUP) << path;
    }
}

TEST_F(PropertiesTest, LoadMissingFileFailsWithItsErrno) {
    int badLine = 0;
    errno = 0;
    EXPECT_EQ(property_load_file("/nonexistent/dir/props", &badLine), -1);
    EXPECT_EQ(errno, ENOENT);
    // No line is at fault here, so the caller's value stays as it was.
    EXPECT_EQ(badLine, 0);
}

TEST_F(PropertiesTest, ConcurrentSettersAndReadersSeeWholeValues) {
    constexpr int kRounds = 2000;
    // Two values of full length with no character in common make a half-written one show up as a
    // mix of both letters.
    const std::string a(PROPERTY_VALUE_MAX - 1, 'a');
    const std::string b(PROPERTY_VALUE_MAX - 1, 'b');
    std::vector<std::thread> threads;
    for (const std::string* value : {&a, &b}) {
        threads.emplace_back([value] {
            for (int i = 0; i < kRounds; ++i) EXPECT_EQ(property_set("shared.key", value->c_str()), 0);
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string seen = get("shared.key", "");
            // Empty is allowed because the reader may run before the first set.
            EXPECT_TRUE(seen.empty() || seen == a || seen == b) << seen;
        }
    });
    for (auto& thread : threads) thread.join();
}

}  // namespace
