// System properties: a process-wide store of short text values by key.
//
// property_get() copies the value of `key` (or `default_value` when the key is
// unset or set to the empty text, or the empty text when that is null too)
// into `value`, which must hold PROPERTY_VALUE_MAX bytes, and returns its
// length. A default value is cut to PROPERTY_VALUE_MAX - 1 bytes.
// property_set() returns 0, or -1 for a null or empty key, a key longer than
// PROPERTY_KEY_MAX - 1 or a value longer than PROPERTY_VALUE_MAX - 1; a null
// value sets the empty text. Thread-safe.
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

int property_get(const char* key, char* value, const char* default_value);
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
