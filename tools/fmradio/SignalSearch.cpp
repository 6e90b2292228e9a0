#include "fmradio/SignalSearch.h"

#include <algorithm>
#include <vector>

#include "fmradio/Frequency.h"

namespace fmradio {
namespace {

// The band's channels: 87.5, 87.6, ... 108.0 MHz.
std::vector<uint32_t> bandChannels() {
    std::vector<uint32_t> channels;
    for (uint32_t kHz = kBandLowKHz; kHz <= kBandHighKHz; kHz += kChannelKHz) channels.push_back(kHz);
    return channels;
}

// Walks channels that follow one another in the direction `up` (past the
// band's edge to its other one, where the list goes on there), reading the
// signal of each. A channel is judged once the next one has been read:
// `beforeFirst` is the signal beside the first channel, `afterLast` the one
// beside the last. `onStation` returns true to end the walk there.
class Walk {
public:
    Walk(SignalProbe& probe, bool up, uint32_t threshold)
        : mProbe(probe), mUp(up), mThreshold(threshold) {}

    Status run(const std::vector<uint32_t>& channels, uint32_t beforeFirst, uint32_t afterLast,
               const std::function<bool(const FoundStation&)>& onStation,
               const std::function<void(uint32_t)>& onChannel) {
        uint32_t previous = beforeFirst;
        for (uint32_t kHz : channels) {
            if (onChannel) onChannel(kHz);
            Reception reception;
            if (Status status = mProbe.tune(kHz); !status.isOk()) return status;
            if (Status status = mProbe.reception(&reception); !status.isOk()) return status;
            mTunedKHz = kHz;
            if (mPending && judge(reception.signal) && onStation(mPending->station))
                return Status::ok();
            mPending = Pending{{kHz, reception}, atEdgeBehind(kHz) ? 0 : previous};
            previous = reception.signal;
        }
        if (mPending && judge(afterLast) && onStation(mPending->station)) return Status::ok();
        mPending.reset();
        return Status::ok();
    }

    // The station the walk ended at, where onStation ended it.
    std::optional<FoundStation> endedAt() const {
        return mPending ? std::optional<FoundStation>(mPending->station) : std::nullopt;
    }
    uint32_t tunedKHz() const { return mTunedKHz; }

private:
    struct Pending {
        FoundStation station;
        uint32_t behind;  // the signal of the channel on the side the walk came from
    };

    bool atEdgeBehind(uint32_t kHz) const { return kHz == (mUp ? kBandLowKHz : kBandHighKHz); }
    bool atEdgeAhead(uint32_t kHz) const { return kHz == (mUp ? kBandHighKHz : kBandLowKHz); }

    // Whether the pending channel holds a station, given the signal of the
    // channel after it in the walk.
    bool judge(uint32_t next) const {
        const uint32_t ahead = atEdgeAhead(mPending->station.frequencyKHz) ? 0 : next;
        const uint32_t below = mUp ? mPending->behind : ahead;
        const uint32_t above = mUp ? ahead : mPending->behind;
        const uint32_t here = mPending->station.reception.signal;
        return here >= mThreshold && here > below && here >= above;
    }

    SignalProbe& mProbe;
    const bool mUp;
    const uint32_t mThreshold;
    std::optional<Pending> mPending;
    uint32_t mTunedKHz = 0;
};

}  // namespace

Status seekBySignal(SignalProbe& probe, uint32_t fromKHz, bool up, uint32_t threshold,
                    std::optional<FoundStation>* found) {
    found->reset();
    Reception start;
    if (Status status = probe.reception(&start); !status.isOk()) return status;
    // Beyond fromKHz in the direction asked, then on from the other edge.
    const std::vector<uint32_t> band = bandChannels();
    std::vector<uint32_t> ahead, behind;
    for (uint32_t kHz : band) {
        if (kHz == fromKHz) continue;
        ((kHz > fromKHz) == up ? ahead : behind).push_back(kHz);
    }
    if (!up) {
        std::reverse(ahead.begin(), ahead.end());
        std::reverse(behind.begin(), behind.end());
    }
    ahead.insert(ahead.end(), behind.begin(), behind.end());

    Walk walk(probe, up, threshold);
    if (Status status = walk.run(
            ahead, start.signal, start.signal, [](const FoundStation&) { return true; }, nullptr);
        !status.isOk())
        return status;
    *found = walk.endedAt();
    // The walk has read one channel beyond the station, or found none.
    const uint32_t rest = *found ? (*found)->frequencyKHz : fromKHz;
    if (walk.tunedKHz() != rest) return probe.tune(rest);
    return Status::ok();
}

Status scanBySignal(SignalProbe& probe, uint32_t threshold,
                    const std::function<void(const FoundStation&)>& onStation,
                    const std::function<void(uint32_t kHz)>& onChannel) {
    Walk walk(probe, true, threshold);
    return walk.run(
        bandChannels(), 0, 0,
        [&](const FoundStation& station) {
            onStation(station);
            return false;
        },
        onChannel);
}

}  // namespace fmradio
