/* nudged-libm: an LD_PRELOAD library that moves the result of every
 * transcendental function of the maths library one ulp away from zero, so
 * that a program whose output depends on the platform's last bits shows it.
 *
 *   LD_PRELOAD=build/tools/nudged-libm/libnudged-libm.so program
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

static double nudge(double r) {
    uint64_t b;
    memcpy(&b, &r, sizeof b);
    if ((b & 0x7fffffffffffffffu) != 0 && (b & 0x7ff0000000000000u) != 0x7ff0000000000000u) ++b;
    memcpy(&r, &b, sizeof r);
    return r;
}

static float nudgef(float r) {
    uint32_t b;
    memcpy(&b, &r, sizeof b);
    if ((b & 0x7fffffffu) != 0 && (b & 0x7f800000u) != 0x7f800000u) ++b;
    memcpy(&r, &b, sizeof r);
    return r;
}

/* The next definition of name (the maths library's), into the function pointer f. */
#define LOAD(f, name)                     \
    do {                                  \
        void *p = dlsym(RTLD_NEXT, name); \
        memcpy(&f, &p, sizeof f);         \
    } while (0)

#define NUDGE1(name)                \
    double name(double x) {         \
        static double (*f)(double); \
        if (!f) LOAD(f, #name);     \
        return nudge(f(x));         \
    }                               \
    float name##f(float x) {        \
        static float (*f)(float);   \
        if (!f) LOAD(f, #name "f"); \
        return nudgef(f(x));        \
    }
#define NUDGE2(name)                        \
    double name(double x, double y) {       \
        static double (*f)(double, double); \
        if (!f) LOAD(f, #name);             \
        return nudge(f(x, y));              \
    }                                       \
    float name##f(float x, float y) {       \
        static float (*f)(float, float);    \
        if (!f) LOAD(f, #name "f");         \
        return nudgef(f(x, y));             \
    }

NUDGE1(log10)
NUDGE1(log)
NUDGE1(log2)
NUDGE1(log1p)
NUDGE1(exp)
NUDGE1(exp2)
NUDGE1(expm1)
NUDGE1(sin)
NUDGE1(cos)
NUDGE1(tan)
NUDGE1(atan)
NUDGE1(cbrt)
NUDGE2(pow)
NUDGE2(atan2)
NUDGE2(hypot)

void sincos(double x, double *s, double *c) {
    static void (*f)(double, double *, double *);
    if (!f) LOAD(f, "sincos");
    f(x, s, c);
    *s = nudge(*s);
    *c = nudge(*c);
}

void sincosf(float x, float *s, float *c) {
    static void (*f)(float, float *, float *);
    if (!f) LOAD(f, "sincosf");
    f(x, s, c);
    *s = nudgef(*s);
    *c = nudgef(*c);
}
