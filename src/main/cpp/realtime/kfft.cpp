// The one radix-2 forward transform of the library (also exported as kfft_s
// and kfft_sleep_s). The exact recurrence, twiddle constant and operation order
// decide the last bits of every spectrum, so they are kept as they are.
#include <cmath>

#include "alg_algorithm.h"
#include "math/cr_math.h"

extern "C" void kfft(double *pr, double *pi, int n, int k, double *fr, double *fi) {
    if (k < 1 || k > 30 || n != (1 << k)) return;

    // Bit-reversed copy.
    for (int it = 0; it < n; ++it) {
        int m = it, is = 0;
        for (int i = 0; i < k; ++i) {
            int j = m / 2;
            is = 2 * is + (m - 2 * j);
            m = j;
        }
        fr[it] = pr[is];
        fi[it] = pi[is];
    }

    // Twiddle table W^i, built by repeated three-multiplication products.
    pr[0] = 1.0;
    pi[0] = 0.0;
    // cos and sin of the angle 6.283185306 / n (2*pi cut after the ninth
    // decimal, divided exactly), correctly rounded.
    double sin_theta;
    alg::math::kfft_angle(k, &pr[1], &sin_theta);
    pi[1] = -sin_theta;
    for (int i = 2; i < n; ++i) {
        double p = pr[i - 1] * pr[1];
        double q = pi[i - 1] * pi[1];
        double s = (pr[i - 1] + pi[i - 1]) * (pr[1] + pi[1]);
        pr[i] = p - q;
        pi[i] = (s - p) - q;
    }

    // First stage: pairs.
    for (int it = 0; it <= n - 2; it += 2) {
        double vr = fr[it], vi = fi[it];
        fr[it] = vr + fr[it + 1];
        fr[it + 1] = vr - fr[it + 1];
        fi[it] = vi + fi[it + 1];
        fi[it + 1] = vi - fi[it + 1];
    }

    // Remaining stages.
    int m = n / 2, nv = 2;
    for (int stage = 0; stage < k - 1; ++stage) {
        m = m / 2;
        nv = 2 * nv;
        int h = nv / 2;
        for (int it = 0; it <= (m - 1) * nv; it += nv) {
            for (int j = 0; j < h; ++j) {
                const double wr = pr[m * j], wi = pi[m * j];
                const int u = it + j, l = it + j + h;
                double p = wr * fr[l];
                double q = wi * fi[l];
                double s = (wr + wi) * (fr[l] + fi[l]);
                double poddr = p - q;
                double poddi = (s - p) - q;
                fr[l] = fr[u] - poddr;
                fi[l] = fi[u] - poddi;
                fr[u] = fr[u] + poddr;
                fi[u] = fi[u] + poddi;
            }
        }
    }

    // Modulus.
    for (int i = 0; i < n; ++i) pr[i] = std::sqrt(fr[i] * fr[i] + fi[i] * fi[i]);
}
