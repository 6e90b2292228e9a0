/*
 * Tunes the device, lets rds-ctl print for a span and collects the distinct values from its output
 * into sets, so repeated lines count once.
 */
#include "RdsCtl.h"

#include <signal.h>

#include <sstream>

#include "Fmradio.h"
#include "VividDevice.h"

namespace vivid {
namespace {

// rds-ctl --print-block prints each field as "PI: 8088", "PS:  95000.0",
// "PTY: 3 -> Info", "RT: text".
Decoded parse(const std::string& out) {
    Decoded decoded;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PI: ", 0) == 0) decoded.pi.insert(withoutPadding(line.substr(4)));
        if (line.rfind("PS: ", 0) == 0) decoded.ps.insert(withoutPadding(line.substr(4)));
        if (line.rfind("RT: ", 0) == 0) decoded.radioText.insert(withoutPadding(line.substr(4)));
        // stoi stops at the first character that is no digit, so "3 -> Info" gives 3; it throws
        // where no number leads.
        if (line.rfind("PTY: ", 0) == 0) decoded.pty.insert(std::stoi(line.substr(5)));
    }
    return decoded;
}

}  // namespace

std::string withoutPadding(const std::string& text) {
    // For "AB  " the last non-blank is at 1, which keeps two characters; a text of blanks alone
    // becomes empty.
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? "" : text.substr(0, last + 1);
}

Decoded decodeWithRdsCtl(const fmradio::test::TempDir& dir, unsigned kHz,
                         std::chrono::milliseconds span, std::string* out) {
    // A failed tune gives empty sets and leaves *out as it was.
    if (!tuneKHz(kHz)) return {};
    // Line-buffered, so that what it printed survives the signal that ends it.
    const fmradio::test::Finished run =
        runFor(dir, {"/usr/bin/stdbuf", "-oL", "rds-ctl", "-d", kRadioPath, "-R", "--print-block"},
               span, SIGTERM, "rds-ctl");
    *out = run.out + run.err;
    return parse(run.out);
}

std::string joined(const std::set<std::string>& values) {
    std::string text;
    for (const std::string& value : values) text += "\"" + value + "\" ";
    return text;
}

}  // namespace vivid
