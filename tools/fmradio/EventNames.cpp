/*
 * Maps the service's numeric event codes to text and tells which of them bring a frequency; both
 * functions work from the NOTIFY_ constants, so a new code needs a case in the first and, if its
 * value is in kHz, an entry in the second.
 */
#include "fmradio/EventNames.h"

#include "interfaces/IFMRadioClient.h"

namespace fmradio {

std::string eventName(int event) {
    using namespace android;
    switch (event) {
        case NOTIFY_POWER_ON_CHIP: return "POWER_ON_CHIP";
        case NOTIFY_POWER_OFF_CHIP: return "POWER_OFF_CHIP";
        case NOTIFY_OPEN_FM_RADIO: return "OPEN_FM_RADIO";
        case NOTIFY_CLOSE_FM_RADIO: return "CLOSE_FM_RADIO";
        case NOTIFY_GET_FM_BAND: return "GET_FM_BAND";
        case NOTIFY_SET_FM_BAND: return "SET_FM_BAND";
        case NOTIFY_GET_FM_AUDIO_MODE: return "GET_FM_AUDIO_MODE";
        case NOTIFY_SET_FM_AUDIO_MODE: return "SET_FM_AUDIO_MODE";
        case NOTIFY_IS_MUTE_FM: return "IS_MUTE_FM";
        case NOTIFY_SET_FM_MUTE: return "SET_FM_MUTE";
        case NOTIFY_GET_FM_FREQ: return "GET_FM_FREQ";
        case NOTIFY_SET_FM_FREQ: return "SET_FM_FREQ";
        case NOTIFY_SEEK_FM: return "SEEK_FM";
        case NOTIFY_STOP_SEEK_FM: return "STOP_SEEK_FM";
        case NOTIFY_GET_FM_VOLUME: return "GET_FM_VOLUME";
        case NOTIFY_SET_FM_VOLUME: return "SET_FM_VOLUME";
        case NOTIFY_SET_EMPHASIS_FILTER: return "SET_EMPHASIS_FILTER";
        case NOTIFY_OPEN_FM_RADIO_TX: return "OPEN_FM_RADIO_TX";
        case NOTIFY_SET_FM_OUTPUT_MODE: return "SET_FM_OUTPUT_MODE";
    }
    // Reached by codes without a case; the number keeps two unknown events apart in the output.
    return "EVENT_" + std::to_string(event);
}

bool eventCarriesFrequency(int event) {
    // STOP_SEEK_FM is left out although it too concerns seeking, so its value is not taken for
    // kHz.
    return event == android::NOTIFY_GET_FM_FREQ || event == android::NOTIFY_SET_FM_FREQ ||
           event == android::NOTIFY_SEEK_FM;
}

}  // namespace fmradio
