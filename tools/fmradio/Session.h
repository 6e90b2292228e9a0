// Session: the radio from power-on to close, and the commands run on it.
//
// start() connects to the service, powers the tuner on and opens the radio;
// run() carries out one command on the open radio and prints its results;
// finish() switches RDS off when a command switched it on and closes the
// radio (which powers the tuner off). The one-shot commands of fmradio run
// start, one command and finish; the interactive mode runs many commands
// between them. Should the process die instead, the service closes the
// radio itself when it learns of the death of its client.
//
// Used by one thread.
#pragma once

#include <memory>

#include "fmradio/CommandLine.h"
#include "fmradio/Inbox.h"
#include "fmradio/Printer.h"
#include "fmradio/Radio.h"
#include "fmradio/Receiver.h"
#include "fmradio/Status.h"

namespace fmradio {

class Session {
public:
    Session(const Options& options, Printer& printer, std::shared_ptr<Inbox> inbox);

    Status start();
    // In the interactive mode `interactive` is set: play and events then
    // also end at the next line typed, which stays queued.
    Status run(const Command& command, bool interactive);
    Status finish();

    Radio& radio() { return *mRadio; }
    Receiver& receiver() { return mReceiver; }
    Printer& printer() { return mPrinter; }
    const std::shared_ptr<Inbox>& inbox() { return mInbox; }

    // Switches RDS and keeps track of it, so that finish() switches it off.
    Status setRds(bool on);

private:
    Status tune(uint32_t kHz);
    Status seek(bool up);

    const Options mOptions;
    Printer& mPrinter;
    const std::shared_ptr<Inbox> mInbox;
    Receiver mReceiver;
    std::unique_ptr<Radio> mRadio;
    bool mRdsOn = false;
};

}  // namespace fmradio
