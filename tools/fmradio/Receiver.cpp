#include "fmradio/Receiver.h"

#include <cstdio>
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
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

std::string hexBytes(const std::vector<uint8_t>& data, const char* separator) {
    std::string out;
    for (uint8_t byte : data) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", byte);
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

}  // namespace

void Receiver::onServiceItem(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Event:
            if (item.status == 0 && (item.event == android::NOTIFY_SET_FM_FREQ ||
                                     item.event == android::NOTIFY_SEEK_FM))
                mFrequencyKHz = static_cast<uint32_t>(item.value);
            if (mShow == Show::Everything) showEvent(item);
            break;
        case Item::Kind::RdsData: {
            const RdsDecoder::Result decoded = mDecoder.add(item.data.data(), item.data.size());
            if (decoded.input == RdsDecoder::Input::Reset) {
                ++mResets;
                mGroups = 0;
            }
            if (decoded.input == RdsDecoder::Input::Group) ++mGroups;
            if (mShow == Show::Everything) showRawData(item, decoded);
            if (mShow == Show::RdsChanges) showRdsChanges(decoded.changed);
            break;
        }
        case Item::Kind::RdsInfo:
            if (mShow == Show::Everything) {
                mPrinter->result(JsonObject()
                                    .str("type", "rds_info")
                                    .str("text", item.text)
                                    .num("length", item.length),
                                "info   \"" + printable(item.text) + "\" (length " +
                                    std::to_string(item.length) + ")");
            }
            break;
        default:
            break;
    }
}

void Receiver::showEvent(const Item& item) {
    const std::string name = eventName(item.event);
    const bool ok = item.status == 0;
    std::string human = padRight("event  " + name, 28) + (ok ? "ok" : "failed");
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
            mPrinter->result(JsonObject().str("type", "rds_reset"), "rds    reset");
            return;
        case RdsDecoder::Input::Group: {
            std::vector<std::string> blocks;
            for (size_t i = 0; i < 4; ++i)
                blocks.push_back(hex16(item.data[2 * i] | item.data[2 * i + 1] << 8));
            const std::string& group = decoded.groupType;
            std::string human = padRight("rds    " + group, 11);
            for (const std::string& block : blocks) human += " " + block;
            mPrinter->result(
                JsonObject().str("type", "rds_group").str("group", group).strings("blocks", blocks),
                human);
            return;
        }
        case RdsDecoder::Input::NotRds:
            mPrinter->result(JsonObject()
                                .str("type", "rds_raw")
                                .num("length", item.length)
                                .str("data", hexBytes(item.data, "")),
                            "raw    " + std::to_string(item.length) + " bytes  " +
                                hexBytes(item.data, " "));
            return;
    }
}

void Receiver::showKnownRds() {
    const RdsInfo& rds = mDecoder.info();
    unsigned known = 0;
    if (!rds.ps.empty()) known |= kRdsPs;
    if (rds.pty) known |= kRdsPty;
    if (!rds.radioText.empty()) known |= kRdsRadioText;
    if (rds.clock) known |= kRdsClock;
    showRdsChanges(known);
}

void Receiver::showRdsChanges(unsigned changed) {
    const RdsInfo& rds = mDecoder.info();
    if (changed == 0) return;
    if (mPrinter->json()) {
        mPrinter->result(stationJson({mFrequencyKHz, rds}), "");
        return;
    }
    std::string lines;
    const auto line = [&](unsigned field, const char* label, const std::string& value) {
        if (changed & field) lines += padRight(label, 7) + printable(value) + "\n";
    };
    line(kRdsPs, "PS", rds.ps);
    line(kRdsPty, "PTY", rds.ptyName);
    line(kRdsRadioText, "Text", rds.radioText);
    if (rds.clock) line(kRdsClock, "Clock", formatClock(*rds.clock));
    mPrinter->text(lines);
}

}  // namespace fmradio
