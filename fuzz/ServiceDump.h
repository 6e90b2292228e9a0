// The FMRadioService's state as its dump() tells it: "key: value" lines,
// every key present (a missing one fails the input).
#pragma once

#include <map>
#include <string>

#include "service/FMRadioService.h"

namespace fuzz {

std::map<std::string, std::string> dumpState(android::FMRadioService& service);

}  // namespace fuzz
