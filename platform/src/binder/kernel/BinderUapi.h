// The kernel's binder interface, <linux/android/binder.h>, beside ours.
//
// Both define B_PACK_CHARS, to the same values for the codes binder uses;
// ours (binder/IBinder.h) stays the one in force.
#pragma once

#include <binder/IBinder.h>

#pragma push_macro("B_PACK_CHARS")
#undef B_PACK_CHARS
#include <linux/android/binder.h>
#pragma pop_macro("B_PACK_CHARS")
