// The radix-2 transform: its plans, the internal entry and the exported kfft
// (also served as kfft_s and kfft_sleep_s). The recurrence of the twiddles,
// their angle and the order of every operation decide the last bits of every
// spectrum; a plan only keeps what the recurrence gives, so planned and
// unplanned transforms agree to the bit.
#include "dsp/fft.h"

#include "dsp/avx2.h"
#include "dsp/avx512.h"
#include "dsp/lanes.h"
#include "dsp/vector_width.h"

#include <cmath>
#include <cstring>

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
            p.stage_sum[h - 2 + j] = p.re[m * j] + p.im[m * j];
        }
    }
    for (int w = 0; w < p.n; ++w)
        for (int l = 0; l < kLanes; ++l) {
            p.spread_re[kLanes * w + l] = p.stage_re[w];
            p.spread_im[kLanes * w + l] = p.stage_im[w];
            p.spread_sum[kLanes * w + l] = p.stage_sum[w];
        }
    for (int it = 0; it < p.n; ++it) p.bitrev[it] = bit_reverse(it, log2n);
    return p;
}

#include "dsp/fft_lanes.inc"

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
            butterflies(fr + it, fi + it, fr + it + h, fi + it + h, StridedTwiddles{re, im, m}, h);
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
    planned_fft(plan, SeparateInputs{&re_in, im_in ? &im_in : nullptr}, fr, fi, bins);
}

void real_moduli(const FftPlan &plan, LaneInputs &in, int first, int count,
                 double *const *moduli_out, int bins) {
    // Four lanes where 256- or 512-bit vectors hold them, their outputs of
    // the other lanes to a scratch row that nothing reads (and so nothing
    // needs to clear); else pairs, the width of SSE2 and NEON registers (four
    // lanes there would not fit the registers).
    const int end = first + count;
    const VectorWidth width = count >= 3 ? vector_width() : VectorWidth::portable;
    if (width != VectorWidth::portable) {
        double unused[kMaxPlanSize];
        double *out[kLanes] = {unused, unused, unused, unused};
        for (int l = 0; l < kLanes; ++l) {
            if (l >= first && l < end)
                out[l] = moduli_out[l - first];
            else
                for (int i = 0; i < plan.n; ++i) in.value[i][l] = 0.0;
        }
        if (width == VectorWidth::avx512)
            real_moduli_wider(plan, &in.value[0][0], out, bins);
        else
            real_moduli_wide(plan, &in.value[0][0], out, bins);
        return;
    }
    for (int l = first; l < end; l += 2) {
        if (l + 1 < end)
            side_by_side_moduli<Pair>(plan, &in.value[0][l], moduli_out + (l - first), bins);
        else
            side_by_side_moduli<double>(plan, &in.value[0][l], moduli_out + (l - first), bins);
    }
}

void real_moduli(const FftPlan &plan, const double *const *in, double *const *moduli_out, int count,
                 int bins) {
    LaneInputs lanes;
    for (int done = 0; done < count; done += kLanes) {
        const int now = count - done < kLanes ? count - done : kLanes;
        for (int l = 0; l < now; ++l)
            for (int i = 0; i < plan.n; ++i) lanes.value[i][l] = in[done + l][i];
        real_moduli(plan, lanes, 0, now, moduli_out + done, bins);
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
