/*
 * Writes a command's output so that results, messages and the one progress line can share a
 * terminal. Before other output is written, endProgress erases the line that progress left, and
 * mProgressShown remembers whether there is one. In JSON mode plain text is dropped and results
 * become objects.
 */
#include "fmradio/Printer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "fmradio/Background.h"
#include "fmradio/Text.h"

namespace fmradio {

Printer::Printer(bool json, std::FILE* out, std::FILE* err)
    : mJson(json), mOut(out), mErr(err), mErrIsTerminal(isatty(fileno(err)) == 1) {}

size_t Printer::width() const {
    winsize size{};
    const int fd = fileno(mOut);
    // 0 stands for no known width: a pipe, a file or a failed query.
    if (fd < 0 || isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void Printer::result(const JsonObject& json, std::string_view human) {
    if (mJson) {
        PendingWrite writing;
        endProgress();
        std::fprintf(mOut, "%s\n", json.text().c_str());
        std::fflush(mOut);
    } else {
        text(human);
    }
}

void Printer::text(std::string_view human) {
    // The emptiness test also guards back() below, which is undefined on an empty view.
    if (mJson || human.empty()) return;
    PendingWrite writing;
    endProgress();
    std::fwrite(human.data(), 1, human.size(), mOut);
    if (human.back() != '\n') std::fputc('\n', mOut);
    std::fflush(mOut);
}

void Printer::error(std::string_view message) {
    PendingWrite writing;
    endProgress();
    std::fprintf(mErr, "fmradio: %s\n", printable(message).c_str());
    std::fflush(mErr);
    if (mJson) {
        // The object is given the message as it came, while standard error gets it through
        // printable().
        std::fprintf(mOut, "%s\n",
                     JsonObject().str("type", "error").str("message", message).text().c_str());
        std::fflush(mOut);
    }
}

void Printer::note(std::string_view message) {
    PendingWrite writing;
    endProgress();
    std::fprintf(mErr, "fmradio: %s\n", printable(message).c_str());
    std::fflush(mErr);
}

void Printer::progress(std::string_view line) {
    if (!mErrIsTerminal) return;
    PendingWrite writing;
    // \r and "erase to the end of the line" rewrite the one progress line.
    std::fprintf(mErr, "\r%s\033[K", printable(line).c_str());
    std::fflush(mErr);
    mProgressShown = true;
}

void Printer::endProgress() {
    // Without this test the escape codes would also end up in a redirected standard error.
    if (!mProgressShown) return;
    PendingWrite writing;
    std::fprintf(mErr, "\r\033[K");
    std::fflush(mErr);
    mProgressShown = false;
}

}  // namespace fmradio
