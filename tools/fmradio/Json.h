// JsonObject: one JSON object, written as one line, for --json output.
//
// Members keep the order they were added in. Strings may hold any bytes:
// they are written as valid JSON text, with invalid UTF-8 and control
// characters escaped or replaced (see Text.h), so a line always parses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fmradio {

class JsonObject {
public:
    JsonObject& str(std::string_view key, std::string_view value);
    JsonObject& num(std::string_view key, int64_t value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& null(std::string_view key);
    JsonObject& strings(std::string_view key, const std::vector<std::string>& values);
    JsonObject& numbers(std::string_view key, const std::vector<int64_t>& values);

    // The object as one line of text, without a newline.
    std::string text() const { return "{" + mMembers + "}"; }

    // `value` as a JSON string literal.
    static std::string quote(std::string_view value);

private:
    JsonObject& raw(std::string_view key, std::string_view json);

    std::string mMembers;
};

}  // namespace fmradio
