// The host the suite runs against: the program FM_VIVID_HOST names (the
// kernel variant runs the suite with this build's fmradiod and with the
// 32-bit build's fmradiod_device), started as asked. Its word size is
// printed with the figures, so the log shows which host each run had.
#include <linux/limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Figures.h"
#include "VividTest.h"

namespace vivid {
namespace {

using HostTest = VividTest;

// "32-bit" or "64-bit" from the ELF header's class byte, or "".
std::string wordSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[5] = {};
    if (!file.read(header, sizeof(header)) || std::string(header, 4) !=
                                                  "\x7f"
                                                  "ELF")
        return "";
    return header[4] == 1 ? "32-bit" : header[4] == 2 ? "64-bit" : "";
}

TEST_F(HostTest, RunsTheHostNamed) {
    char running[PATH_MAX] = {};
    const std::string exe = "/proc/" + std::to_string(host->pid()) + "/exe";
    ASSERT_GT(readlink(exe.c_str(), running, sizeof(running) - 1), 0);
    char named[PATH_MAX] = {};
    ASSERT_NE(realpath(hostPath().c_str(), named), nullptr) << hostPath();
    EXPECT_STREQ(running, named);
    const std::string size = wordSize(running);
    EXPECT_FALSE(size.empty()) << running << " is not an ELF program";
    printFigure("host", std::string(running) + ", " + size);
}

}  // namespace
}  // namespace vivid
