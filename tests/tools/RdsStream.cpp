#include "RdsStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fmradio::test {

std::vector<RawGroup> loadGroups(const std::string& name) {
    const std::string path = std::string(TOOLS_TEST_DATA) + "/" + name + ".groups";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<RawGroup> groups;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        RawGroup group;
        unsigned block = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(words >> std::hex >> block) || block > 0xFFFF) {
                ADD_FAILURE() << path << ":" << number << ": not four hex blocks";
                return {};
            }
            group.push_back(static_cast<uint8_t>(block & 0xFF));
            group.push_back(static_cast<uint8_t>(block >> 8));
        }
        groups.push_back(group);
    }
    return groups;
}

}  // namespace fmradio::test
