// Receiver: what fmradio makes of the items the service sends during a
// session. It decodes all RDS data (so the station's names and texts are
// known whenever a command asks) and, as the running command chooses, shows
// nothing, every event and raw group (the events command), or each change of
// the station's RDS (play).
//
// Used by the session's one thread, as the Radio's observer.
#pragma once

#include <cstdint>
#include <utility>

#include "fmradio/Inbox.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/RdsDecoder.h"

namespace fmradio {

class Receiver : public Radio::Observer {
public:
    enum class Show { Nothing, Everything, RdsChanges };

    // `rbds`: the North American PTY names; `hex`: everything is shown as
    // the groups alone, a line of four hex blocks each (RDS Spy's format).
    explicit Receiver(Printer& printer, bool rbds = false, bool hex = false)
        : mPrinter(&printer), mDecoder(rbds), mHex(hex) {}

    // Returns what was shown so far.
    Show show(Show what) { return std::exchange(mShow, what); }
    // Where what is shown goes from now on.
    void usePrinter(Printer& printer) { mPrinter = &printer; }
    // Whether everything is shown as hex groups from now on: each caller of
    // a session holder chooses for itself.
    void showHex(bool hex) { mHex = hex; }
    // Shows what is known of the station already, as play shows a change.
    void showKnownRds();
    void onServiceItem(const Item& item) override;

    const RdsInfo& rds() const { return mDecoder.info(); }
    // How many times the RDS state has been reset (empty RDS packets).
    unsigned resets() const { return mResets; }
    // RDS groups received since the last reset, and of them RadioText
    // groups (2A and 2B).
    unsigned groupsSinceReset() const { return mGroups; }
    unsigned radioTextGroupsSinceReset() const { return mRadioTextGroups; }

private:
    void showEvent(const Item& item);
    void showRawData(const Item& item, const RdsDecoder::Result& decoded);
    void showRdsChanges(unsigned changed);

    Printer* mPrinter;
    RdsDecoder mDecoder;
    bool mHex;
    Show mShow = Show::Nothing;
    unsigned mResets = 0;
    unsigned mGroups = 0;
    unsigned mRadioTextGroups = 0;
    // The frequency the service last reported tuned or found, for play's
    // station objects; 0 before.
    uint32_t mFrequencyKHz = 0;
};

}  // namespace fmradio
