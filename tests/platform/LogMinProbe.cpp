// Prints the lowest priority liblog writes in this process (ANDROID_LOG_SILENT
// when it writes none), for the log minimum tests.
#include <android/log.h>

#include <cstdio>

int main() {
    int lowest = ANDROID_LOG_VERBOSE;
    while (lowest < ANDROID_LOG_SILENT &&
           !__android_log_is_loggable(lowest, "probe", ANDROID_LOG_INFO)) {
        ++lowest;
    }
    printf("%d\n", lowest);
    return 0;
}
