// Filling the property store on a host, where no init process does it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Sets every "key=value" line of the file; blank lines and lines starting
// with '#' are skipped. Returns 0, or -1 with errno set (EINVAL for a
// malformed line, whose 1-based number goes to *badLine when not null).
int property_load_file(const char* path, int* badLine);
// Sets one "key=value" assignment; returns 0 or -1 for a malformed one.
int property_set_assignment(const char* assignment);
// Forgets every property; for tests.
void property_clear_all(void);

#ifdef __cplusplus
}
#endif
