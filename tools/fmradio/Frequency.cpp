/*
 * Converts between the way people write a frequency and whole kHz. parseFrequency() cuts the
 * trimmed text into a number and a unit, checks the shape of both, settles whether the number is
 * in MHz or kHz, and computes in integers, so nothing is rounded; *kHz is written only once the
 * band check has passed. formatFrequency() goes the other way and checks no range. The order of
 * the checks matters: toNumber() takes each character for a digit and has no overflow test of its
 * own.
 */
#include "fmradio/Frequency.h"

#include <cctype>

namespace fmradio {
namespace {

// Enough digits for any sensible frequency, few enough that a kHz count
// cannot overflow.
constexpr size_t kMaxDigits = 9;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// True for an empty view too, so parseFrequency() tests for missing digits separately.
bool digitsOnly(std::string_view s) {
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

uint64_t toNumber(std::string_view digits) {
    uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    return n;
}

}  // namespace

bool parseFrequency(std::string_view text, uint32_t* kHz, std::string* error) {
    const std::string quoted = "'" + std::string(text) + "'";
    const std::string_view s = trim(text);
    if (s.empty()) {
        *error = "no frequency given (write it as 98.1, 98.1MHz or 98100kHz)";
        return false;
    }

    size_t numberEnd = 0;
    while (numberEnd < s.size() && (std::isdigit(static_cast<unsigned char>(s[numberEnd])) ||
                                    s[numberEnd] == '.' || s[numberEnd] == ','))
        ++numberEnd;
    // A decimal comma, as many locales write it, is a decimal point.
    std::string pointed(s.substr(0, numberEnd));
    for (char& c : pointed) c = c == ',' ? '.' : c;
    // A view into pointed, which therefore has to outlive number, whole and fraction.
    const std::string_view number = pointed;
    const std::string_view unit = trim(s.substr(numberEnd));

    // Splits at the first point. A second one lands in fraction, where digitsOnly() rejects it, as
    // in 98.1.5.
    const size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    const bool wellFormed = !whole.empty() && digitsOnly(whole) && digitsOnly(fraction) &&
                            (point == std::string_view::npos || !fraction.empty());
    const bool inMHzUnit = equalsIgnoreCase(unit, "MHz") || equalsIgnoreCase(unit, "M");
    const bool knownUnit =
        unit.empty() || inMHzUnit || equalsIgnoreCase(unit, "kHz") || equalsIgnoreCase(unit, "k");
    if (!wellFormed || !knownUnit) {
        *error = quoted + " is not a frequency (write it as 98.1, 98.1MHz or 98100kHz)";
        return false;
    }
    if (whole.size() > kMaxDigits || fraction.size() > kMaxDigits) {
        *error = quoted + " is outside the FM band (87.5 to 108 MHz)";
        return false;
    }

    // Without a unit, 98 and 98.1 are MHz and 98100 is kHz; 999 is the last whole number taken as
    // MHz.
    const bool inMHz =
        inMHzUnit || (unit.empty() && (point != std::string_view::npos || toNumber(whole) < 1000));
    // kHz = whole * 1000 + the first three decimals; any further decimal
    // (in MHz) or any decimal at all (in kHz) is finer than the tuner's step.
    uint64_t value = toNumber(whole);
    if (inMHz) {
        value *= 1000;
        // The weight in kHz of the next decimal: 100.05 starts at 100000, adds 0 * 100 and 5 * 10,
        // and gives 100050. Past the third decimal only zeros pass, so 98.1000 is accepted and
        // 98.1001 is not.
        uint64_t scale = 100;
        for (size_t i = 0; i < fraction.size(); ++i) {
            const uint64_t digit = static_cast<uint64_t>(fraction[i] - '0');
            if (i < 3) {
                value += digit * scale;
                scale /= 10;
            } else if (digit != 0) {
                *error = quoted + " is finer than 1 kHz";
                return false;
            }
        }
    } else if (fraction.find_first_not_of('0') != std::string_view::npos) {
        *error = quoted + " is finer than 1 kHz";
        return false;
    }

    // Compared while still 64 bits wide: nine digits of MHz come to almost 10^12 kHz, which a cast
    // to uint32_t would wrap, possibly into the band.
    if (value < kBandLowKHz || value > kBandHighKHz) {
        *error = quoted + " is outside the FM band (87.5 to 108 MHz)";
        return false;
    }
    *kHz = static_cast<uint32_t>(value);
    return true;
}

std::string formatFrequency(uint32_t kHz) {
    // Adding 1000 and cutting off the leading 1 keeps the zeros in front: 100050 leaves 50, which
    // becomes 1050, then 050, and is trimmed to 05. The last decimal stays even if it is 0, so
    // 98000 prints as 98.0 MHz.
    std::string decimals = std::to_string(1000 + kHz % 1000).substr(1);
    while (decimals.size() > 1 && decimals.back() == '0') decimals.pop_back();
    return std::to_string(kHz / 1000) + "." + decimals + " MHz";
}

}  // namespace fmradio
