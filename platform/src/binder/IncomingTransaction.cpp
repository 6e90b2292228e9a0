#include "IncomingTransaction.h"

#include <vector>

#include "IncomingBudget.h"

namespace android {

namespace {

// Per thread, so that taking and giving back a record needs no lock; the
// threads that finish transactions are the ones that read most of them.
constexpr size_t kSparesPerThread = 8;

std::vector<std::unique_ptr<IncomingTransaction>>& spares() {
    static thread_local std::vector<std::unique_ptr<IncomingTransaction>> list;
    return list;
}

}  // namespace

void IncomingTransaction::FdCharge::take(size_t fds) {
    count = fds;
    IncomingBudget::chargeProcessFds(fds);
}

void IncomingTransaction::FdCharge::clear() {
    IncomingBudget::unchargeProcessFds(count);
    count = 0;
}

std::unique_ptr<IncomingTransaction> IncomingTransaction::make() {
    auto& list = spares();
    if (list.empty()) return std::make_unique<IncomingTransaction>();
    std::unique_ptr<IncomingTransaction> spare = std::move(list.back());
    list.pop_back();
    return spare;
}

void IncomingTransaction::recycle(std::unique_ptr<IncomingTransaction> done) {
    done->binder.clear();
    done->data.freeData();
    done->fds.clear();
    auto& list = spares();
    if (list.size() < kSparesPerThread) {
        if (list.capacity() == 0) list.reserve(kSparesPerThread);
        list.push_back(std::move(done));
    }
}

}  // namespace android
