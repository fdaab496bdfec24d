// Fallback for __android_log_print where no liblog exists: the line liblog's
// Linux port prints, "<tag> <priority letter> <date> <time> <pid> <tid> <text>".
#ifdef ALG_LOG_FALLBACK
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "alg_log.h"

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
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
