// The radix-2 transform: its plans, the internal entry and the exported kfft
// (also served as kfft_s and kfft_sleep_s). The recurrence of the twiddles,
// their angle and the order of every operation decide the last bits of every
// spectrum; a plan only keeps what the recurrence gives, so planned and
// unplanned transforms agree to the bit.
#include "dsp/fft.h"

#include <cmath>

#include "alg_algorithm.h"
#include "math/cr_math.h"

namespace alg {
namespace dsp {
namespace {

// Index whose k-bit reversal is it.
int bit_reverse(int it, int k) {
    int m = it, is = 0;
    for (int i = 0; i < k; ++i) {
        const int j = m / 2;
        is = 2 * is + (m - 2 * j);
        m = j;
    }
    return is;
}

FftPlan build_plan(int log2n) {
    FftPlan p{};
    p.n = 1 << log2n;
    p.log2n = log2n;
    twiddle_table(p.n, p.re, p.im);
    for (int h = 2; h <= p.n / 2; h *= 2) {
        const int m = p.n / (2 * h);
        for (int j = 0; j < h; ++j) {
            p.stage_re[h - 2 + j] = p.re[m * j];
            p.stage_im[h - 2 + j] = p.im[m * j];
        }
    }
    for (int it = 0; it < p.n; ++it) p.bitrev[it] = bit_reverse(it, log2n);
    return p;
}

// One butterfly: l = u - W l and u = u + W l, the product W l by three
// multiplications.
inline void butterfly(double &ur, double &ui, double &lr, double &li, double wr, double wi) {
    const double p = wr * lr;
    const double q = wi * li;
    const double s = (wr + wi) * (lr + li);
    const double poddr = p - q;
    const double poddi = (s - p) - q;
    lr = ur - poddr;
    li = ui - poddi;
    ur = ur + poddr;
    ui = ui + poddi;
}

// count butterflies of one group: upper halves u, lower halves l, twiddles w
// at stride `stride` (1 for a plan's stage table).
template <bool kUnitStride>
void butterflies(double *__restrict ur, double *__restrict ui, double *__restrict lr,
                 double *__restrict li, const double *__restrict wr_table,
                 const double *__restrict wi_table, int stride, int count) {
    for (int j = 0; j < count; ++j) {
        const int w = kUnitStride ? j : stride * j;
        butterfly(ur[j], ui[j], lr[j], li[j], wr_table[w], wi_table[w]);
    }
}

// Two stages in one pass over a group of 4h values held as its quarters
// q0..q3: the stage of half-length h pairs (q0, q1) and (q2, q3) with w1, then
// the stage of half-length 2h pairs (q0, q2) with w2 and (q1, q3) with w2
// moved on by h. Every value goes through the same operations, in the same
// order, as stage by stage.
void two_stages(double *__restrict r0, double *__restrict i0, double *__restrict r1,
                double *__restrict i1, double *__restrict r2, double *__restrict i2,
                double *__restrict r3, double *__restrict i3, const double *__restrict w1r,
                const double *__restrict w1i, const double *__restrict w2r,
                const double *__restrict w2i, int h) {
    for (int j = 0; j < h; ++j) {
        double a0r = r0[j], a0i = i0[j], a1r = r1[j], a1i = i1[j];
        double a2r = r2[j], a2i = i2[j], a3r = r3[j], a3i = i3[j];
        butterfly(a0r, a0i, a1r, a1i, w1r[j], w1i[j]);
        butterfly(a2r, a2i, a3r, a3i, w1r[j], w1i[j]);
        butterfly(a0r, a0i, a2r, a2i, w2r[j], w2i[j]);
        butterfly(a1r, a1i, a3r, a3i, w2r[j + h], w2i[j + h]);
        r0[j] = a0r;
        i0[j] = a0i;
        r1[j] = a1r;
        i1[j] = a1i;
        r2[j] = a2r;
        i2[j] = a2i;
        r3[j] = a3r;
        i3[j] = a3i;
    }
}

void first_stage(double *__restrict fr, double *__restrict fi, int n) {
    for (int it = 0; it <= n - 2; it += 2) {
        const double vr = fr[it], vi = fi[it];
        fr[it] = vr + fr[it + 1];
        fr[it + 1] = vr - fr[it + 1];
        fi[it] = vi + fi[it + 1];
        fi[it + 1] = vi - fi[it + 1];
    }
}

// Every stage after the first on bit-reversed fr, fi, with the twiddles of
// the full table re/im at stride m.
void later_stages(double *fr, double *fi, int n, const double *re, const double *im) {
    for (int h = 2; h <= n / 2; h *= 2) {
        const int nv = 2 * h, m = n / nv;
        for (int it = 0; it <= (m - 1) * nv; it += nv)
            butterflies<false>(fr + it, fi + it, fr + it + h, fi + it + h, re, im, m, h);
    }
}

// The same stages with a plan's stage tables, two at a time where they can
// be. bins <= n/2 leaves the lower half of the last stage undone, so that
// stage then runs on its own.
void planned_stages(double *fr, double *fi, const FftPlan &plan, int bins) {
    const int n = plan.n, last = n / 2;
    const double *re = plan.stage_re, *im = plan.stage_im;
    int h = 2;
    while (h <= last) {
        if (2 * h < last || (2 * h == last && bins > last)) {
            for (int it = 0; it < n; it += 4 * h) {
                double *r = fr + it, *i = fi + it;
                two_stages(r, i, r + h, i + h, r + 2 * h, i + 2 * h, r + 3 * h, i + 3 * h,
                           re + h - 2, im + h - 2, re + 2 * h - 2, im + 2 * h - 2, h);
            }
            h *= 4;
        } else {
            const int count = (h == last && bins <= h) ? bins : h;
            for (int it = 0; it < n; it += 2 * h)
                butterflies<true>(fr + it, fi + it, fr + it + h, fi + it + h, re + h - 2,
                                  im + h - 2, 1, count);
            h *= 2;
        }
    }
}

}  // namespace

void first_twiddle(int n, double *re, double *im) {
    // theta = 6.283185306 / n (2 pi rounded down to nine decimals, divided
    // exactly: n is a power of two); cos and sin correctly rounded, from a table.
    int log2n = 0;
    while ((1 << log2n) < n) ++log2n;
    double sin_theta;
    alg::math::kfft_angle(log2n, re, &sin_theta);
    *im = -sin_theta;
}

void twiddle_table(int n, double *re, double *im) {
    re[0] = 1.0;
    im[0] = 0.0;
    first_twiddle(n, &re[1], &im[1]);
    for (int i = 2; i < n; ++i) {
        const double p = re[i - 1] * re[1];
        const double q = im[i - 1] * im[1];
        const double s = (re[i - 1] + im[i - 1]) * (re[1] + im[1]);
        re[i] = p - q;
        im[i] = (s - p) - q;
    }
}

const FftPlan *fft_plan(int log2n) {
    // Function-local statics: built once, safely under concurrent first calls.
    if (log2n == 8) {
        static const FftPlan plan256 = build_plan(8);
        return &plan256;
    }
    if (log2n == 9) {
        static const FftPlan plan512 = build_plan(9);
        return &plan512;
    }
    return nullptr;
}

void fft(const FftPlan &plan, const double *re_in, const double *im_in, double *fr, double *fi,
         int bins) {
    const int n = plan.n;
    for (int it = 0; it < n; ++it) {
        fr[it] = re_in[plan.bitrev[it]];
        fi[it] = im_in ? im_in[plan.bitrev[it]] : 0.0;
    }
    first_stage(fr, fi, n);
    planned_stages(fr, fi, plan, bins);
}

void moduli(const double *__restrict fr, const double *__restrict fi, double *__restrict out,
            int bins) {
    for (int i = 0; i < bins; ++i) out[i] = std::sqrt(fr[i] * fr[i] + fi[i] * fi[i]);
}

}  // namespace dsp
}  // namespace alg

extern "C" void kfft(double *pr, double *pi, int n, int k, double *fr, double *fi) noexcept {
    using namespace alg::dsp;
    if (k < 1 || k > 30 || n != (1 << k)) return;

    if (const FftPlan *plan = fft_plan(k)) {
        fft(*plan, pr, pi, fr, fi, n);
        // What the transform leaves in its input: the twiddles' imaginary
        // parts in pi, the moduli in pr.
        for (int i = 0; i < n; ++i) pi[i] = plan->im[i];
    } else {
        for (int it = 0; it < n; ++it) {
            const int is = bit_reverse(it, k);
            fr[it] = pr[is];
            fi[it] = pi[is];
        }
        twiddle_table(n, pr, pi);
        first_stage(fr, fi, n);
        later_stages(fr, fi, n, pr, pi);
    }
    moduli(fr, fi, pr, n);
}
