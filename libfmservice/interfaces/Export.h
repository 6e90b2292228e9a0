// The library is built with hidden symbols; what applications and hosts use
// is marked with FM_EXPORT.
#pragma once

#define FM_EXPORT __attribute__((visibility("default")))
