/*
 * Defines the listener's destructor out of line, which anchors its vtable here.
 */
#include "client/FMRadioListener.h"

namespace android {

FMRadioListener::~FMRadioListener() {}

}  // namespace android
