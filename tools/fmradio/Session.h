// Session: the radio from power-on to close, and the commands run on it.
//
// start() connects to the service, powers the tuner on and opens the radio;
// run() carries out one command on the open radio and prints its results;
// finish() lets go of the radio, which the service closes (switching RDS
// off and powering the tuner off) when this process, its client, ends:
// asked for beside that, the close would only be made twice. The one-shot
// commands of fmradio run start, one command and finish; the interactive
// mode runs many commands between them.
//
// A session holder (Holder.h) keeps one session for the commands of other
// processes: each runs with a Printer of its own (usePrinter), and the
// session keeps the settings that status cannot read from the service.
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "fmradio/CommandLine.h"
#include "fmradio/Inbox.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/Receiver.h"
#include "fmradio/ServiceState.h"
#include "fmradio/Status.h"

namespace fmradio {

// What the session has set; nothing where it has not set it.
struct Settings {
    uint32_t frequencyKHz = 0;  // 0 before a tune or seek
    std::optional<bool> muted;
    std::optional<unsigned> antenna;
    bool rdsOn = false;
};

class Session {
public:
    Session(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox);

    // Connects (taking the client slot only when free, or with --force),
    // powers on and opens.
    Status start();
    // In the interactive mode `interactive` is set: play and events then
    // also end at the next line typed, which stays queued.
    Status run(const Command& command, bool interactive);
    // Ends the session; radio() is gone afterwards.
    void finish();

    bool connected() const { return mRadio != nullptr; }
    Radio& radio() { return *mRadio; }
    Receiver& receiver() { return mReceiver; }
    const Receiver& receiver() const { return mReceiver; }
    Printer& printer() { return *mPrinter; }
    // Where results go from now on.
    void usePrinter(Printer& printer) { mPrinter = &printer; }
    const Settings& settings() const { return mSettings; }
    const std::shared_ptr<Inbox>& inbox() { return mInbox; }

    // Switches RDS and keeps track of it.
    Status setRds(bool on);

    // Tunes, or seeks, and keeps the frequency.
    Status tune(uint32_t kHz);
    Status seek(bool up, uint32_t* foundKHz);

    // What the tuner says of the reception now, read from the service's
    // state; nothing where it does not say or the service does not answer.
    std::optional<Reception> reception() const;
    // The service's state as its dump says it.
    Status serviceState(StateLines* lines) const;
    // Fails where another client has taken the radio (--force).
    Status checkStillClient() const;
    // The frequency the tuner is on, from the service's state; 0 where it
    // does not say.
    uint32_t tunerFrequency() const;

    // Mute is the tuner's and the output mode the service's: both outlast
    // the fmradio that set them. Says which of them is in effect where it
    // is not the usual (unmuted, stereo), so that on and play never start
    // muted without a word.
    void tellLastingSettings();

private:
    Status tuneAndTell(uint32_t kHz);
    Status seekAndTell(bool up);
    Status runSetting(const Command& command);

    const Options mOptions;
    Printer* mPrinter;
    const std::shared_ptr<Inbox> mInbox;
    Receiver mReceiver;
    std::unique_ptr<Radio> mRadio;
    Settings mSettings;
};

}  // namespace fmradio
