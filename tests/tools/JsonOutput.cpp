/*
 * Parses the program's JSON output for the tests and keeps each raw line for one schema check at
 * the end of the run. jsonLines() returns the parsed objects and adds their text to seenLines,
 * which all tests in the process share. A global googletest environment, registered during static
 * initialisation, writes those lines to a temporary file in TearDown() and expects a Python
 * checker to exit with 0.
 */
#include "JsonOutput.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "Process.h"

namespace fmradio::test {
namespace {

// Every line jsonLines() read in this process, checked against the
// documented schema when the tests end.
std::vector<std::string> seenLines;

class SchemaCheck : public testing::Environment {
public:
    void TearDown() override {
        if (seenLines.empty()) return;
        TempDir dir;
        const std::string lines = dir.path() + "/lines";
        {
            std::FILE* file = std::fopen(lines.c_str(), "w");
            ASSERT_NE(file, nullptr);
            for (const std::string& line : seenLines) std::fprintf(file, "%s\n", line.c_str());
            // Closing flushes the buffered lines, so the checker started next reads them all.
            std::fclose(file);
        }
        auto check = Process::start({"/usr/bin/python3", CHECK_OUTPUT_PATH, FMRADIO_SCHEMA_PATH, lines},
                                    {}, dir.path() + "/out", dir.path() + "/err");
        ASSERT_NE(check, nullptr);
        int status = 0;
        ASSERT_TRUE(check->waitExit(&status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "fmradio printed JSON lines outside its schema:\n"
            << check->err();
    }
};

testing::Environment* const kSchemaCheck = testing::AddGlobalTestEnvironment(new SchemaCheck);

}  // namespace

std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions off, a malformed line gives a discarded value, which is no object: the
        // test fails but goes on.
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << "not a JSON object: " << line;
        objects.push_back(object);
        seenLines.push_back(line);
    }
    return objects;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace fmradio::test
