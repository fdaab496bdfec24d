// The log on a desktop. The JNI entries log one line at error priority on every
// addDevice, deleteDevice and smoothArray, for the app's log on Android, where
// nothing here applies. On a desktop those lines would only clutter every JVM
// run, so they show only when asked: unless ALGLIBRARY_LOG is set (and not 0),
// the library sets the log's minimum priority to silent when it is loaded.
// Debian's liblog filters by that minimum priority alone (it reads no tag
// variable); the fallback below keeps the same rule.
#ifndef __ANDROID__
#include <cstdlib>
#include <cstring>

#include "alg_log.h"

#ifdef ALG_LOG_FALLBACK
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#endif

namespace {

bool log_asked() {
    const char *asked = std::getenv("ALGLIBRARY_LOG");
    return asked && *asked && std::strcmp(asked, "0") != 0;
}

#ifdef ALG_LOG_FALLBACK
int g_minimum_priority = ANDROID_LOG_DEFAULT;

__attribute__((constructor)) void quiet_unless_asked() {
    if (!log_asked()) g_minimum_priority = ANDROID_LOG_SILENT;
}
#else
// A program that chose a minimum priority before the library was loaded keeps it.
__attribute__((constructor)) void quiet_unless_asked() {
    if (!log_asked() && __android_log_get_minimum_priority() == ANDROID_LOG_DEFAULT)
        __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
}
#endif

}  // namespace

#ifdef ALG_LOG_FALLBACK
// Fallback for __android_log_print where no liblog exists: the line liblog's
// Linux port prints, "<tag> <priority letter> <date> <time> <pid> <tid> <text>".
extern "C" int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
    if (prio < g_minimum_priority) return 0;
    static const char kLetters[] = "??VDIWEF";
    char letter = (prio >= 0 && prio < 8) ? kLetters[prio] : '?';
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m-%d %H:%M:%S", &local);
#ifdef SYS_gettid
    long tid = static_cast<long>(syscall(SYS_gettid));
#else
    long tid = static_cast<long>(getpid());  // one thread per process (WebAssembly)
#endif
    return std::fprintf(stderr, "%s %c %s %5d %5ld %s\n", tag ? tag : "", letter, stamp,
                        static_cast<int>(getpid()), tid, text);
}
#endif
#endif
