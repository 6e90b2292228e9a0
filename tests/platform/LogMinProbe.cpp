// Prints the log's starting minimum priority, for the log tests.
#include <log/log_host.h>

#include <cstdio>

int main() {
    printf("%d\n", android_log_get_min_priority());
    return 0;
}
