// The radix-2 transform of the library and its plans. A plan holds every
// table that depends only on the size: the twiddle table W^i (built by the
// recurrence of the transform, so every value is the same double), each
// stage's twiddles side by side, in the form the 512-bit transforms load too,
// and the bit-reversal order. Plans of the sizes the library uses are built
// once, on first use, and kept for the life of the process.
#ifndef ALG_DSP_FFT_H
#define ALG_DSP_FFT_H

namespace alg {
namespace dsp {

constexpr int kMinPlanLog2 = 8;
constexpr int kMaxPlanLog2 = 9;
constexpr int kMaxPlanSize = 1 << kMaxPlanLog2;

// Values of four transforms side by side (LaneInputs, the lanes of the wide
// transforms).
constexpr int kLanes = 4;

struct FftPlan {
    int n;
    int log2n;
    double re[kMaxPlanSize];  // W^i = cos(i theta) - i sin(i theta), by the recurrence
    double im[kMaxPlanSize];
    // Stage with half-length h (2, 4, ..., n/2): W^(j n / (2h)) for j < h at
    // offset h - 2, so the butterflies read their twiddles in order.
    double stage_re[kMaxPlanSize];
    double stage_im[kMaxPlanSize];
    double stage_sum[kMaxPlanSize];  // stage_re + stage_im, the sum every butterfly takes
    int bitrev[kMaxPlanSize];
    // The three stage tables with each value repeated over the four lanes:
    // the kLanes doubles from kLanes w on are stage value w, so that eight
    // doubles from there are the twiddles of positions w and w + 1 of four
    // transforms (the 512-bit transforms' later stages, avx512.cpp).
    alignas(64) double spread_re[kLanes * kMaxPlanSize];
    alignas(64) double spread_im[kLanes * kMaxPlanSize];
    alignas(64) double spread_sum[kLanes * kMaxPlanSize];
};

// cos(theta) and -sin(theta) of the transform's angle theta for n points.
void first_twiddle(int n, double *re, double *im);

// The twiddle table W^0 .. W^(n-1) of n points by repeated three-multiplication
// products from W^1.
void twiddle_table(int n, double *re, double *im);

// The plan of 2^log2n points for log2n 8 or 9 (256 and 512 points), else null.
const FftPlan *fft_plan(int log2n);

// log2 of n, a power of two.
constexpr int log2_of(int n) { return n > 1 ? 1 + log2_of(n / 2) : 0; }

// The plan of N points, a size the library uses (the real-time window,
// the coherence segment, the sleep window): one of the planned sizes, which
// the compiler checks, so the plan is never null.
template <int N>
const FftPlan &plan_of_size() {
    constexpr int log2n = log2_of(N);
    static_assert(N == 1 << log2n && log2n >= kMinPlanLog2 && log2n <= kMaxPlanLog2,
                  "a planned transform length");
    return *fft_plan(log2n);
}

// Transform of re_in + i im_in (im_in null: a real input) into fr, fi. Only
// bins 0..bins-1 are guaranteed: with bins <= n/2 the last stage leaves the
// others undone.
void fft(const FftPlan &plan, const double *re_in, const double *im_in, double *fr, double *fi,
         int bins);

// Up to four real inputs of a plan's size side by side: value i of input l
// at value[i][l], so that the transforms' lanes load a position at once.
struct LaneInputs {
    alignas(32) double value[kMaxPlanSize][kLanes];
};

// The moduli of bins 0..bins-1 (see fft) of the count real inputs in lanes
// first..first+count-1 of in (1 to 4 of them) into moduli[0..count-1]: the
// transforms run side by side as the lanes of vectors (four at a time on
// wider vectors, else two), each lane with exactly the operations of fft, so
// every modulus is the one that fft and moduli give for that input alone.
// Other lanes that a vector takes along are set to 0 first.
void real_moduli(const FftPlan &plan, LaneInputs &in, int first, int count, double *const *moduli,
                 int bins);

// real_moduli of count real inputs in separate arrays in[k].
void real_moduli(const FftPlan &plan, const double *const *in, double *const *moduli, int count,
                 int bins);

// moduli[i] = sqrt(fr[i]^2 + fi[i]^2) for i < bins.
void moduli(const double *fr, const double *fi, double *out, int bins);

// ---- Deviation from the exact DFT ---------------------------------------------
//
// X_m = sum_i x_i e^(-2 pi i m / n), n = 2^k, u = 2^-53. Per bin, relative to
// S = sum |x_i|:
// - The angle. theta = 6.283185306 / n, and 6.283185306 = 2 pi - 1.18e-9
//   (1.9e-10 relative). The path from input i to bin m multiplies the twiddles
//   W^j of the stages h = 2, 4, ..., n/2 (j < h of them at stride n / (2h),
//   the sign flips W^(n/2) = -1 exact), whose exponents add up to at most
//   J = sum (h - 1) n / (2h) = (k - 2) n / 2 + 1. That turns the path's factor
//   by at most J theta-error = ((k - 2) / 2 + 1 / n) 1.18e-9: 4.13e-9 for 512
//   points, 3.54e-9 for 256.
// - The twiddle recurrence. One three-multiplication product of unit values
//   rounds by at most 11 u, and W^1 (cos and sin correctly rounded) is within
//   0.71 u of its value, so W^j is within 12 u j < 12 u n of e^(-i j theta);
//   over the k - 1 twiddled stages of a path: 12 u n (k - 1), 5.5e-12 for 512
//   points.
// - The butterflies. Each stage's product and sums round by at most 12 u of
//   the magnitudes they combine, which are bounded by S: 12 u k, 1.2e-14.
// - The moduli round by 2 u more (the same bound holds for |X_m|, since
//   ||a| - |b|| <= |a - b|).
// In all, |kfft's bin m - X_m| <= (((k - 2) / 2 + 1 / n) 1.18e-9 + 6e-12) S:
// below 4.14e-9 S for 512 points and 3.55e-9 S for 256. The angle dominates;
// the roundings stay below 1e-11 S for every planned size.

}  // namespace dsp
}  // namespace alg

#endif
