/*
 * Turns journal entries into single lines of text for people to read. A line starts with the
 * sequence number, continues with what the kind of entry calls for, and ends with the file number
 * and, if there was one, the error text.
 */
#include <tuner-sim/JournalEntry.h>

#include <linux/videodev2.h>

namespace tunersim {

std::string requestName(unsigned long request) {
    switch (request) {
        case VIDIOC_QUERYCAP: return "VIDIOC_QUERYCAP";
        case VIDIOC_G_TUNER: return "VIDIOC_G_TUNER";
        case VIDIOC_S_TUNER: return "VIDIOC_S_TUNER";
        case VIDIOC_G_FREQUENCY: return "VIDIOC_G_FREQUENCY";
        case VIDIOC_S_FREQUENCY: return "VIDIOC_S_FREQUENCY";
        case VIDIOC_G_CTRL: return "VIDIOC_G_CTRL";
        case VIDIOC_S_CTRL: return "VIDIOC_S_CTRL";
        case VIDIOC_S_HW_FREQ_SEEK: return "VIDIOC_S_HW_FREQ_SEEK";
        default: break;
    }
    // The longest text is 0x, 16 hex digits and the terminator, 19 bytes in all. Shorter numbers
    // are padded to eight digits, so 0x1234 becomes 0x00001234.
    char text[24];
    std::snprintf(text, sizeof text, "0x%08lx", request);
    return text;
}

std::string JournalEntry::describe() const {
    std::string text = "#" + std::to_string(sequence) + " ";
    switch (kind) {
        case Kind::Open:
            text += "open \"" + path + "\" flags " + std::to_string(flags) + " -> " +
                    std::to_string(result);
            break;
        case Kind::Duplicate: text += "duplicate fd " + std::to_string(fd); break;
        case Kind::Request:
            // The result means something only once the request has finished, so until then
            // "(running)" takes its place. A finished line reads like "#7 request fd 5
            // VIDIOC_G_TUNER -> 0 file 2".
            text += "request fd " + std::to_string(fd) + " " + requestName(request) +
                    (finished ? " -> " + std::to_string(result) : std::string(" (running)"));
            break;
        case Kind::Release: text += "release"; break;
    }
    text += " file " + std::to_string(file);
    if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
    return text;
}

}  // namespace tunersim
