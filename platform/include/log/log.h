/*
 * Forwards printf-style messages to __android_log_print, with one macro per priority.
 */
#pragma once

#include <android/log.h>

#ifndef LOG_TAG
/* Define LOG_TAG before including this header, or messages carry a null tag. */
#define LOG_TAG nullptr
#endif

#define ALOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define ALOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)
#define ALOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define ALOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
