/*
 * Builds the object as text while members are added: each typed method renders its value as JSON
 * and hands it to raw(), which appends it to mMembers. Keys and strings both go through quote().
 * Keys are not compared, so adding one twice writes it twice.
 */
#include "fmradio/Json.h"

#include <cstdio>

#include "fmradio/Text.h"

namespace fmradio {

std::string JsonObject::quote(std::string_view value) {
    // Control characters are escaped before printable() would replace them.
    std::string out = "\"";
    // `start` is the first byte not yet written; plain bytes gather into a run that flush() passes
    // to printable() whole.
    size_t start = 0;
    const auto flush = [&](size_t end) { out += printable(value.substr(start, end - start)); };
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // C1 controls and bidirectional overrides, escaped as C0 ones are.
            uint32_t cp = 0;
            const size_t length = decodeUtf8(value.substr(i), &cp);
            // Undecodable bytes stay in the run too, for printable() to deal with.
            if (length == 0 || !isControl(cp)) continue;
            flush(i);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
            out += escaped;
            // The loop's ++i adds the last step: for the two bytes C2 85 at i = 3, i becomes 4 and
            // `start` 5, where the scan goes on.
            i += length - 1;
            start = i + 1;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
        flush(i);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
        }
    }
    flush(value.size());
    return out + "\"";
}

// `json` is appended as it stands, so callers must pass a complete JSON value.
JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
    if (!mMembers.empty()) mMembers += ",";
    mMembers += quote(key);
    mMembers += ":";
    mMembers += json;
    return *this;
}

JsonObject& JsonObject::str(std::string_view key, std::string_view value) {
    return raw(key, quote(value));
}

JsonObject& JsonObject::num(std::string_view key, int64_t value) {
    return raw(key, std::to_string(value));
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
    return raw(key, value ? "true" : "false");
}

JsonObject& JsonObject::strings(std::string_view key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (const std::string& value : values) {
        // Longer than the opening bracket means a value came before, even an empty string, which
        // quote() writes as two quotation marks.
        if (list.size() > 1) list += ",";
        list += quote(value);
    }
    return raw(key, list + "]");
}

JsonObject& JsonObject::numbers(std::string_view key, const std::vector<int64_t>& values) {
    std::string list = "[";
    for (int64_t value : values) {
        if (list.size() > 1) list += ",";
        list += std::to_string(value);
    }
    return raw(key, list + "]");
}

JsonObject& JsonObject::null(std::string_view key) {
    return raw(key, "null");
}

}  // namespace fmradio
