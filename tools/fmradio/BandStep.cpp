/*
 * Walks the tuner across the band, both edges within range, and hands the callback one sample for
 * each frequency where the session has a reception.
 */
#include "fmradio/BandStep.h"

#include "fmradio/Frequency.h"

namespace fmradio {

Status stepBand(Session& session, uint32_t stepKHz, const std::function<void(const SignalSample&)>& onSample) {
    // The step must be above zero, or the loop never moves on.
    for (uint32_t kHz = kBandLowKHz; kHz <= kBandHighKHz; kHz += stepKHz) {
        if (Status status = session.tune(kHz); !status.isOk()) return status;
        if (const std::optional<Reception> reception = session.reception())
            onSample({kHz, reception->signal, reception->stereo});
    }
    return Status::ok();
}

}  // namespace fmradio
