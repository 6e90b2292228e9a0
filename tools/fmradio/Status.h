// Status: the outcome of one step of fmradio, with the message for people.
#pragma once

#include <string>

namespace fmradio {

struct [[nodiscard]] Status {
    enum class Code { Ok, Failed, Interrupted };

    Code code = Code::Ok;
    std::string message;  // why it failed; empty when it did not

    static Status ok() { return {}; }
    static Status failed(std::string message) { return {Code::Failed, std::move(message)}; }
    static Status interrupted() { return {Code::Interrupted, "interrupted"}; }

    bool isOk() const { return code == Code::Ok; }
    // 0, 1 or 130, as fmradio exits.
    int exitCode() const { return code == Code::Ok ? 0 : code == Code::Failed ? 1 : 130; }
};

}  // namespace fmradio
