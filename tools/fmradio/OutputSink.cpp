/*
 * Takes the output of a command run elsewhere as binder transactions: text goes straight to this
 * process's standard streams, and the command's end is queued in the inbox, with the number sent
 * along, for whoever waits there.
 */
#include "fmradio/OutputSink.h"

#include <cstdio>
#include <cstring>

#include <binder/Parcel.h>

#include "fmradio/Background.h"
#include "fmradio/ControlProtocol.h"

namespace fmradio {

android::status_t OutputSink::onTransact(uint32_t code, const android::Parcel& data,
                                         android::Parcel* reply, uint32_t flags) {
    if (code != kWrite && code != kFinished) return BBinder::onTransact(code, data, reply, flags);
    if (!data.enforceInterface(android::String16(kSinkDescriptor))) return android::PERMISSION_DENIED;
    if (code == kWrite) {
        const int32_t stream = data.readInt32();
        const char* text = data.readCString();
        if (text == nullptr) return android::BAD_VALUE;
        // Only 2 selects standard error; any other number goes to standard output.
        std::FILE* out = stream == 2 ? stderr : stdout;
        // On a binder thread; a reader that stops reading must still let a
        // signal end this process.
        PendingWrite writing;
        std::fwrite(text, 1, std::strlen(text), out);
        std::fflush(out);
        return android::NO_ERROR;
    }
    Item item;
    item.kind = Item::Kind::Finished;
    item.value = data.readInt32();
    // Names this sink as the sender, so that a reader can tell its end from another sink's.
    item.origin = this;
    mInbox->push(std::move(item));
    return android::NO_ERROR;
}

}  // namespace fmradio
