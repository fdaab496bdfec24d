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

// The value of one position of a transform: a double, or the same position of
// two or four transforms side by side as the lanes of a vector (see
// real_moduli). Every operation below applies to each lane as it applies to a
// double.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

// Element i of in[0], in[1], ... as the lanes of one value, built at once
// (lane by lane through memory would stall on every load).
inline void gather(double &v, const double *const *in, int i) { v = in[0][i]; }
inline void gather(Pair &v, const double *const *in, int i) { v = Pair{in[0][i], in[1][i]}; }
inline void gather(Quad &v, const double *const *in, int i) {
    v = Quad{in[0][i], in[1][i], in[2][i], in[3][i]};
}
// w in every lane, built at once for the same reason.
inline void splat(double &v, double w) { v = w; }
inline void splat(Pair &v, double w) { v = Pair{w, w}; }
inline void splat(Quad &v, double w) { v = Quad{w, w, w, w}; }

template <class T>
inline double lane(const T &v, int l) {
    return v[l];
}
inline double lane(const double &v, int) { return v; }

// One butterfly: l = u - W l and u = u + W l, the product W l by three
// multiplications.
template <class T>
inline void butterfly(T &ur, T &ui, T &lr, T &li, double w_r, double w_i) {
    T wr, wi;
    splat(wr, w_r);
    splat(wi, w_i);
    const T p = wr * lr;
    const T q = wi * li;
    const T s = (wr + wi) * (lr + li);
    const T poddr = p - q;
    const T poddi = (s - p) - q;
    lr = ur - poddr;
    li = ui - poddi;
    ur = ur + poddr;
    ui = ui + poddi;
}

// count butterflies of one group: upper halves u, lower halves l, twiddles w
// at stride `stride` (1 for a plan's stage table). kUpperOnly leaves the
// lower halves unchanged: the outputs there are never read.
template <class T, bool kUnitStride, bool kUpperOnly = false>
void butterflies(T *__restrict ur, T *__restrict ui, T *__restrict lr, T *__restrict li,
                 const double *__restrict wr_table, const double *__restrict wi_table, int stride,
                 int count) {
    for (int j = 0; j < count; ++j) {
        const int w = kUnitStride ? j : stride * j;
        if (kUpperOnly) {
            T l_r = lr[j], l_i = li[j];
            butterfly(ur[j], ui[j], l_r, l_i, wr_table[w], wi_table[w]);
        } else {
            butterfly(ur[j], ui[j], lr[j], li[j], wr_table[w], wi_table[w]);
        }
    }
}

// Two stages in one pass over a group of 4h values held as its quarters
// q0..q3: the stage of half-length h pairs (q0, q1) and (q2, q3) with w1, then
// the stage of half-length 2h pairs (q0, q2) with w2 and (q1, q3) with w2
// moved on by h. Every value goes through the same operations, in the same
// order, as stage by stage.
template <class T>
void two_stages(T *__restrict r0, T *__restrict i0, T *__restrict r1, T *__restrict i1,
                T *__restrict r2, T *__restrict i2, T *__restrict r3, T *__restrict i3,
                const double *__restrict w1r, const double *__restrict w1i,
                const double *__restrict w2r, const double *__restrict w2i, int h) {
    for (int j = 0; j < h; ++j) {
        T a0r = r0[j], a0i = i0[j], a1r = r1[j], a1i = i1[j];
        T a2r = r2[j], a2i = i2[j], a3r = r3[j], a3i = i3[j];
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

// The bit-reversal gather and the first stage in one pass: lane l of every
// position reads in_re[l] (and in_im[l]; none: a real input, whose imaginary
// parts stay +0.0 = 0.0 + 0.0 = 0.0 - 0.0 through the first stage).
template <class T>
void gather_first_stage(const FftPlan &plan, const double *const *in_re, const double *const *in_im,
                        T *__restrict fr, T *__restrict fi) {
    for (int it = 0; it < plan.n; it += 2) {
        const int a = plan.bitrev[it], b = plan.bitrev[it + 1];
        T ar, br, ai = T{}, bi = T{};
        gather(ar, in_re, a);
        gather(br, in_re, b);
        if (in_im) {
            gather(ai, in_im, a);
            gather(bi, in_im, b);
        }
        fr[it] = ar + br;
        fr[it + 1] = ar - br;
        fi[it] = ai + bi;
        fi[it + 1] = ai - bi;
    }
}

// Every stage after the first on bit-reversed fr, fi, with the twiddles of
// the full table re/im at stride m.
void later_stages(double *fr, double *fi, int n, const double *re, const double *im) {
    for (int h = 2; h <= n / 2; h *= 2) {
        const int nv = 2 * h, m = n / nv;
        for (int it = 0; it <= (m - 1) * nv; it += nv)
            butterflies<double, false>(fr + it, fi + it, fr + it + h, fi + it + h, re, im, m, h);
    }
}

// The same stages with a plan's stage tables, two at a time where they can
// be. Only bins 0..bins-1 are kept: with bins <= n/2 the last stage computes
// the upper halves of its first `bins` butterflies alone, and with bins <= n/4
// so does the stage before it (in both of its groups), since the last stage
// reads nothing else of it.
template <class T>
void planned_stages(T *fr, T *fi, const FftPlan &plan, int bins) {
    const int n = plan.n, last = n / 2;
    const double *re = plan.stage_re, *im = plan.stage_im;
    int h = 2;
    while (h <= last) {
        const bool pruned = (h == last && bins <= h) || (2 * h == last && bins <= h);
        if (!pruned && (2 * h < last || (2 * h == last && bins > last))) {
            for (int it = 0; it < n; it += 4 * h) {
                T *r = fr + it, *i = fi + it;
                two_stages(r, i, r + h, i + h, r + 2 * h, i + 2 * h, r + 3 * h, i + 3 * h,
                           re + h - 2, im + h - 2, re + 2 * h - 2, im + 2 * h - 2, h);
            }
            h *= 4;
        } else {
            for (int it = 0; it < n; it += 2 * h) {
                if (pruned)
                    butterflies<T, true, true>(fr + it, fi + it, fr + it + h, fi + it + h,
                                               re + h - 2, im + h - 2, 1, bins);
                else
                    butterflies<T, true>(fr + it, fi + it, fr + it + h, fi + it + h, re + h - 2,
                                         im + h - 2, 1, h);
            }
            h *= 2;
        }
    }
}

template <class T>
void planned_fft(const FftPlan &plan, const double *const *re_in, const double *const *im_in, T *fr,
                 T *fi, int bins) {
    gather_first_stage(plan, re_in, im_in, fr, fi);
    planned_stages(fr, fi, plan, bins);
}

// moduli of bins 0..bins-1 of each lane into out[l].
template <class T>
void lane_moduli(const T *__restrict fr, const T *__restrict fi, double *const *out, int bins) {
    constexpr int lanes = sizeof(T) / sizeof(double);
    for (int i = 0; i < bins; ++i) {
        const T power = fr[i] * fr[i] + fi[i] * fi[i];
        for (int l = 0; l < lanes; ++l) out[l][i] = std::sqrt(lane(power, l));
    }
}

// Up to Lanes transforms of real inputs in one pass; unused lanes repeat lane 0.
template <class T>
void real_moduli_lanes(const FftPlan &plan, const double *const *in, double *const *moduli_out,
                       int count, int bins) {
    constexpr int lanes = sizeof(T) / sizeof(double);
    const double *inputs[lanes];
    double *outputs[lanes];
    double spare[lanes][kMaxPlanSize];
    for (int l = 0; l < lanes; ++l) {
        inputs[l] = in[l < count ? l : 0];
        outputs[l] = l < count ? moduli_out[l] : spare[l];
    }
    T fr[kMaxPlanSize], fi[kMaxPlanSize];
    planned_fft(plan, inputs, nullptr, fr, fi, bins);
    lane_moduli(fr, fi, outputs, bins);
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
    planned_fft(plan, &re_in, im_in ? &im_in : nullptr, fr, fi, bins);
}

void real_moduli(const FftPlan &plan, const double *const *in, double *const *moduli_out, int count,
                 int bins) {
    for (int done = 0; done < count;) {
        const int left = count - done;
        if (left >= 3) {
            real_moduli_lanes<Quad>(plan, in + done, moduli_out + done, left > 4 ? 4 : left, bins);
            done += 4;
        } else if (left == 2) {
            real_moduli_lanes<Pair>(plan, in + done, moduli_out + done, 2, bins);
            done += 2;
        } else {
            real_moduli_lanes<double>(plan, in + done, moduli_out + done, 1, bins);
            done += 1;
        }
    }
}

void moduli(const double *fr, const double *fi, double *out, int bins) {
    double *const outs[1] = {out};
    lane_moduli(fr, fi, outs, bins);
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
