// Filling the property store on a host, where no init process does it.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The largest properties file loaded, in bytes.
#define PROPERTY_FILE_MAX (1024 * 1024)

// Sets every "key=value" line of `text`; spaces around the key and the value
// are dropped, blank lines and lines starting with '#' are skipped. Returns 0,
// or -1 with errno EINVAL for a malformed line or EILSEQ for a line holding
// a NUL byte, whose 1-based number goes to *badLine when not null. A line is
// malformed without '=', with an empty key, or with a key or value over the
// limits of property_set(). Nothing is set unless every line is good.
int property_load_text(const char* text, size_t length, int* badLine);
// Loads the text of a regular file of at most PROPERTY_FILE_MAX bytes as
// property_load_text() does. Returns 0, or -1 with errno set: from opening or
// reading the file, ENOTSUP where it is not a regular file (a FIFO, a
// device), EFBIG where it is larger, or as property_load_text() sets it.
int property_load_file(const char* path, int* badLine);
// Sets one "key=value" assignment, read as a line of a file is; returns 0, or
// -1 with errno EINVAL for a malformed one.
int property_set_assignment(const char* assignment);
// Forgets every property; for tests.
void property_clear_all(void);

#ifdef __cplusplus
}
#endif
