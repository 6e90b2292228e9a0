// Whether text has a shape: each '#' of `shape` stands for a digit, every
// other character for itself. For output that holds the time of day.
#pragma once

#include <cctype>
#include <string>

namespace fmradio::test {

inline bool shapedLike(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace fmradio::test
