#include "host/BenchListener.h"

namespace fmbench {

void BenchListener::notify(int, int, int, int) {
    events_.arrive();
}

void BenchListener::sendRdsInfo(const char*, int) {}

void BenchListener::sendRdsRawData(const char*, int length) {
    if (length == 8) groups_.arrive();
}

}  // namespace fmbench
