// The Android log call, __android_log_print. On Android and on Linux with
// Debian's liblog port it is the real one; elsewhere alg_log.cpp provides a
// fallback that prints the same line to standard error.
#ifndef ALG_LOG_H
#define ALG_LOG_H

#ifndef ALG_LOG_FALLBACK
#include <android/log.h>
#else
extern "C" {
enum { ANDROID_LOG_DEFAULT = 1, ANDROID_LOG_ERROR = 6, ANDROID_LOG_SILENT = 8 };
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
}
#endif

#endif
