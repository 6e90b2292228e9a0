// Filling the property store on a host, where no init process does it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Sets every "key=value" line of the file; spaces around the key and the value
// are dropped, blank lines and lines starting with '#' are skipped. Returns 0,
// or -1 with errno set (from opening or reading the file, or EINVAL for a
// malformed line, whose 1-based number goes to *badLine when not null). A line
// is malformed without '=', with an empty key, or with a key or value over
// the limits of property_set(). Nothing is set unless every line is good.
int property_load_file(const char* path, int* badLine);
// Sets one "key=value" assignment, read as a line of a file is; returns 0, or
// -1 with errno EINVAL for a malformed one.
int property_set_assignment(const char* assignment);
// Forgets every property; for tests.
void property_clear_all(void);

#ifdef __cplusplus
}
#endif
