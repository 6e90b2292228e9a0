/*
 * Takes the service's items one by one in onServiceItem(): events update the tuned frequency, and
 * raw data goes through the decoder, which holds the station's state and reports the fields that
 * changed. The show mode then decides the output: nothing, every item, or only changes of the RDS
 * fields. Live changes and showKnownRds() both end in showRdsChanges(), so they look alike. The
 * frequency and the counters are kept up to date in every mode, so a command may switch modes in
 * mid-session.
 */
#include "fmradio/Receiver.h"

#include <time.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fmradio/EventNames.h"
#include "fmradio/Frequency.h"
#include "fmradio/StationTable.h"
#include "fmradio/Text.h"
#include "interfaces/IFMRadioClient.h"

namespace fmradio {
namespace {

std::string hex16(unsigned value) {
    char text[5];
    // Four digits and the terminator fill the buffer exactly; the mask keeps a wider value from
    // needing more.
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

std::string hexBytes(const RawData& data, const char* separator) {
    std::string out;
    for (uint8_t byte : data) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", byte);
        // Puts the separator between bytes only: 0A and FF with a space give "0A FF".
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

// The local time of reception, redsea's "rx_time": "2025-03-01T15:03:12.345+01:00".
std::string receptionTime() {
    timespec now{};
    // One reading supplies both the seconds and the milliseconds, so the two belong to the same
    // moment.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char date[32] = "";
    char zone[8] = "";
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    char millis[24];
    // The division cuts off and does not round, so the result stays within three digits: 345678901
    // ns gives ".345" and 999999999 ns gives ".999".
    std::snprintf(millis, sizeof millis, ".%03ld", now.tv_nsec / 1000000);
    // strftime's "+0100" as "+01:00".
    const std::string offset(zone);
    return std::string(date) + millis + offset.substr(0, 3) + ":" + offset.substr(3);
}

}  // namespace

// Works on a copy, so dropping the partial texts leaves the decoder's own state whole.
RdsInfo Receiver::rds() const {
    RdsInfo rds = mDecoder.info();
    if (!mPartial) {
        rds.psPartial.clear();
        rds.radioTextPartial.clear();
    }
    return rds;
}

// The counterpart of rds() for the change bits: a group that altered only a partial text yields 0
// here unless partial texts are wanted, and showRdsChanges() then prints nothing.
unsigned Receiver::shown(unsigned changed) const {
    return mPartial ? changed : changed & ~(kRdsPsPartial | kRdsRadioTextPartial);
}

void Receiver::onServiceItem(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Event:
            // A failed event leaves the last good frequency standing.
            if (item.status == 0 &&
                (item.event == android::NOTIFY_SET_FM_FREQ || item.event == android::NOTIFY_SEEK_FM))
                mFrequencyKHz = static_cast<uint32_t>(item.value);
            if (mShow == Show::Everything) showEvent(item);
            break;
        case Item::Kind::RdsData: {
            // Decoding comes before any check of the mode, so the station is known even while
            // nothing is shown.
            const RdsDecoder::Result decoded = mDecoder.add(item.data.data(), item.data.size());
            if (decoded.input == RdsDecoder::Input::Reset) {
                // This count runs on while the two group counts start over, so a caller can
                // compare it with an earlier value to notice a reset.
                ++mResets;
                mGroups = 0;
                mRadioTextGroups = 0;
            }
            if (decoded.input == RdsDecoder::Input::Group) {
                ++mGroups;
                // "2A" and "2B" pass, while "12A" fails at its first character. Reading that
                // character is sound because the decoder sets the type for every group.
                if (decoded.groupType[0] == '2' && decoded.groupType.size() == 2) ++mRadioTextGroups;
            }
            if (mShow == Show::Everything) showRawData(item, decoded);
            if (mShow == Show::RdsChanges) showRdsChanges(shown(decoded.changed));
            break;
        }
        case Item::Kind::RdsInfo:
            if (mShow == Show::Everything && !mHex) {
                mPrinter->result(JsonObject()
                                     .str("type", "rds_info")
                                     .str("text", item.text)
                                     .num("length", item.length),
                                 "info   \"" + printable(item.text) + "\" (length " +
                                     std::to_string(item.length) + ")");
            }
            break;
        default: break;
    }
}

void Receiver::showEvent(const Item& item) {
    if (mHex) return;
    const std::string name = eventName(item.event);
    const bool ok = item.status == 0;
    std::string human = padRight("event  " + name, 28) + (ok ? "ok" : "failed");
    // The check for a positive value also keeps a negative one from turning into a huge frequency
    // in the cast.
    if (ok && eventCarriesFrequency(item.event) && item.value > 0)
        human += "  " + formatFrequency(static_cast<uint32_t>(item.value));
    mPrinter->result(JsonObject()
                         .str("type", "event")
                         .num("code", item.event)
                         .str("name", name)
                         .num("status", item.status)
                         .num("value", item.value),
                     human);
}

void Receiver::showRawData(const Item& item, const RdsDecoder::Result& decoded) {
    switch (decoded.input) {
        case RdsDecoder::Input::Reset:
            if (mHex) return;
            mPrinter->result(JsonObject().str("type", "rds_reset"), "rds    reset");
            return;
        case RdsDecoder::Input::Group: {
            std::vector<std::string> blocks;
            // The decoder reports a group only for exactly 8 bytes, so these indexes stay within
            // the received data. The low byte comes first: bytes 34 12 give "1234".
            for (size_t i = 0; i < 4; ++i)
                blocks.push_back(hex16(item.data[2 * i] | item.data[2 * i + 1] << 8));
            if (mHex) {
                // RDS Spy's and redsea's hex format: the four blocks of a group.
                mPrinter->text(blocks[0] + " " + blocks[1] + " " + blocks[2] + " " + blocks[3]);
                return;
            }
            const std::string& group = decoded.groupType;
            std::string human = padRight("rds    " + group, 11);
            for (const std::string& block : blocks) human += " " + block;
            JsonObject json;
            json.str("type", "rds_group").str("group", group).strings("blocks", blocks);
            // The clock is read as the group is shown, so an item that waited in the inbox carries
            // the later time.
            json.str("rx_time", receptionTime());
            addRdsJson(rds(), shown(decoded.changed), &json);
            mPrinter->result(json, human);
            return;
        }
        case RdsDecoder::Input::NotRds:
            if (mHex) return;
            // The length is the one the service reported, while the hex bytes are those RawData
            // kept, at most 64.
            mPrinter->result(
                JsonObject()
                    .str("type", "rds_raw")
                    .num("length", item.length)
                    .str("data", hexBytes(item.data, "")),
                "raw    " + std::to_string(item.length) + " bytes  " + hexBytes(item.data, " "));
            return;
    }
}

// Builds the change bits from the fields that hold a value, as if they had all just arrived: a
// known PS and PTY give 2 | 4 = 6. PI, music/speech and DI set no bit, so they alone cause no
// output.
void Receiver::showKnownRds() {
    const RdsInfo rds = this->rds();
    unsigned known = 0;
    if (!rds.ps.empty()) known |= kRdsPs;
    if (rds.pty) known |= kRdsPty;
    if (!rds.radioText.empty()) known |= kRdsRadioText;
    if (!rds.psPartial.empty()) known |= kRdsPsPartial;
    if (!rds.radioTextPartial.empty()) known |= kRdsRadioTextPartial;
    if (rds.clock) known |= kRdsClock;
    if (rds.tp) known |= kRdsTraffic;
    if (!rds.ptyn.empty()) known |= kRdsPtyn;
    if (!rds.afKHz.empty()) known |= kRdsAf;
    showRdsChanges(known);
}

void Receiver::showRdsChanges(unsigned changed) {
    const RdsInfo rds = this->rds();
    if (changed == 0) return;
    // For scripts the bits decide only whether to print: the object is built from the whole
    // station state, not just the changed fields.
    if (mPrinter->json()) {
        mPrinter->result(stationJson({mFrequencyKHz, rds, std::nullopt}), "");
        return;
    }
    std::string lines;
    const auto shownLine = [&](unsigned fields, const char* label, const std::string& value) {
        // The space added before padding keeps a label of seven letters, such as "Traffic", apart
        // from its value.
        if (changed & fields) lines += padRight(std::string(label) + " ", 7) + value + "\n";
    };
    const auto line = [&](unsigned field, const char* label, const std::string& value) {
        shownLine(field, label, printable(value));
    };
    // One line serves both bits: the group that completes a PS can change the whole text and clear
    // the partial one, and PS is still printed once.
    shownLine(kRdsPs | kRdsPsPartial, "PS", shownText(rds.ps, rds.psPartial));
    line(kRdsPty, "PTY", rds.ptyName);
    if (!rds.ptyn.empty()) line(kRdsPtyn, "PTYN", rds.ptyn);
    shownLine(kRdsRadioText | kRdsRadioTextPartial, "Text",
              shownText(rds.radioText, rds.radioTextPartial));
    if (rds.clock) line(kRdsClock, "Clock", formatClock(*rds.clock));
    // Traffic for people only where the station carries it; music/speech
    // and DI go to scripts.
    if (rds.tp.value_or(false))
        line(kRdsTraffic, "Traffic", rds.ta.value_or(false) ? "TP, announcement on air" : "TP");
    if (!rds.afKHz.empty()) {
        std::string af;
        for (uint32_t kHz : rds.afKHz) af += (af.empty() ? "" : ", ") + formatFrequency(kHz);
        line(kRdsAf, "AF", af);
    }
    mPrinter->text(lines);
}

}  // namespace fmradio
