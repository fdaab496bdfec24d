/* nudged-libm-probe: prints a few results of the maths library, so a script
 * can see whether nudged-libm is in effect (the inputs are volatile so the
 * calls reach the library at run time). */
#define _GNU_SOURCE
#include <math.h>
#include <stdio.h>

int main(void) {
    volatile double x = 2.0, y = 0.5, a = 1.0;
    double s, c;
    sincos(a, &s, &c);
    printf("%a %a %a %a %a %a\n", log10(x), pow(x, y), sin(a), cos(a), s, c);
    return 0;
}
