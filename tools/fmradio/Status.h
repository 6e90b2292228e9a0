// Status: the outcome of one step of fmradio, with the message for people.
#pragma once

#include <signal.h>

#include <string>

namespace fmradio {

struct [[nodiscard]] Status {
    enum class Code { Ok, Failed, Interrupted, Usage, CutOff };

    Code code = Code::Ok;
    std::string message;  // why it failed; empty when it did not
    int signal = 0;       // what interrupted it

    static Status ok() { return {}; }
    static Status failed(std::string message) { return {Code::Failed, std::move(message), 0}; }
    // A command line or a line typed that asks for nothing fmradio can do.
    static Status usage(std::string message) { return {Code::Usage, std::move(message), 0}; }
    // Ctrl-C is SIGINT, a termination request SIGTERM.
    static Status interrupted(int signal = SIGINT) {
        return {Code::Interrupted, "interrupted", signal};
    }
    // A session holder dropped this process for not reading its output.
    static Status cutOff(std::string message) { return {Code::CutOff, std::move(message), 0}; }

    bool isOk() const { return code == Code::Ok; }
    // 0, 1, 2 for a usage error, 3 when cut off, or 128 plus the signal
    // (130 for Ctrl-C, 143 for SIGTERM), as fmradio exits.
    int exitCode() const {
        switch (code) {
            case Code::Ok: return 0;
            case Code::Failed: return 1;
            case Code::Usage: return 2;
            case Code::CutOff: return 3;
            case Code::Interrupted: break;
        }
        return 128 + signal;
    }
};

}  // namespace fmradio
