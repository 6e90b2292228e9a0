// fmradio's --json output as the end-to-end tests read it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fmradio::test {

// The JSON objects of fmradio --json output, one per line; a line that is
// no object fails the test, and every line is checked against the
// documented schema (tools/fmradio/output.schema.json) when the tests end.
std::vector<nlohmann::json> jsonLines(const std::string& out);

bool contains(const std::string& text, const std::string& part);

}  // namespace fmradio::test
