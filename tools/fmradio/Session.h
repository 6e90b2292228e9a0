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
#include <functional>
#include <memory>
#include <optional>

#include "fmradio/CommandLine.h"
#include "fmradio/Inbox.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/Receiver.h"
#include "fmradio/ServiceState.h"
#include "fmradio/SignalSearch.h"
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

    // Tunes, or seeks, and keeps the frequency. A seek is the tuner's own
    // (the service's search) until that is refused, fails or does not move;
    // from then on the session searches by signal (SignalSearch.h), and
    // says so once.
    Status tune(uint32_t kHz);
    Status seek(bool up, uint32_t* foundKHz);

    // The tuner's own seek alone, for the scan: the station it moved to,
    // or nothing where it was refused, failed or did not move.
    Status hardwareSeek(bool up, std::optional<uint32_t>* foundKHz);
    // Whether the session searches by signal; switching to it says so.
    bool searchesBySignal() const { return mSearchBySignal; }
    void searchBySignal();
    // A pass over the band by signal (SignalSearch.h), the tuner left on its
    // last channel; `onReading`, where given, sees what the tuner reported on
    // each channel (survey charts it).
    Status scanBySignal(const std::function<void(const FoundStation&)>& onStation,
                        const std::function<void(uint32_t kHz)>& onChannel,
                        const std::function<void(uint32_t kHz, const Reception&)>& onReading = nullptr);

    // The frequency the tuner is on: the session's, else what the service
    // reads from the tuner; 0 where neither is known.
    uint32_t tunedFrequency() const;

    // What the tuner says of the reception now, read from the service's
    // state; nothing where it does not say or the service does not answer.
    std::optional<Reception> reception() const;
    // The service's seek threshold, on the tuner's signal scale.
    Status seekThreshold(uint32_t* threshold) const;
    // The service's state as its dump says it.
    Status serviceState(StateLines* lines) const;
    // Fails where another client has taken the radio (--force).
    Status checkStillClient() const;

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
    bool mSearchBySignal = false;
};

}  // namespace fmradio
