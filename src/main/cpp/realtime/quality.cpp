// Signal-quality codes of one channel's raw window, and the poor-signal hold.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/fft.h"
#include "dsp/lanes.h"
#include "realtime/realtime_internal.h"

namespace {

enum Code { kGood = 0, kNoSignal = 1, kHum25 = 2, kHum50 = 3, kJump = 4, kFlat = 5 };
using alg::kInterferenceBins;
using alg::kSpectrumNeeded;
static_assert(kInterferenceBins == 102 + 3, "one past a peak next to bin 102");

constexpr int kNewest = ALG_WINDOW - 1;  // 511
constexpr int kRecentEnd = 257;          // the newest 255 samples are 257..511
constexpr double kEegmMinRange = 25;
constexpr double kSaturated = 201600;
constexpr int kMaxSaturated = 128;
constexpr double kMaxStep = 1000;
constexpr double kMinVariation = 5;
constexpr double kHum25Level = 1200;
constexpr double kHum50Level = 2000;
constexpr int kBin25 = 51, kBin50 = 102;

constexpr double kPoorLevel = 100;  // filtered samples
constexpr int kPoorHold = 512;

double bin_mean(const double *fft_data, int first, int last) {
    double sum = 0.0;
    for (int i = first; i <= last; ++i) sum += fft_data[i];
    return sum * 0.125;
}

typedef long long Hits __attribute__((vector_size(2 * sizeof(long long))));
typedef unsigned long long Bits2 __attribute__((vector_size(2 * sizeof(long long))));

alg::Pair load_pair(const double *x) {
    alg::Pair v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

bool no_signal(const double *x, int is_eeg_m) {
    if (is_eeg_m == 1) {
        // The oldest sample takes part in the range as the start value.
        double max = x[0], min = x[0];
        for (int i = kNewest; i >= kRecentEnd; --i) {
            if (x[i] >= max) max = x[i];
            if (x[i] < min) min = x[i];
        }
        return max - min < kEegmMinRange;
    }
    // Counted in full rather than stopped at the 129th, two samples per
    // comparison (a lane that holds is -1): the same answer without a branch.
    const alg::Pair limit = {kSaturated, kSaturated};
    Hits counts = {0, 0}, more = {0, 0};
    int i = kRecentEnd;
    for (; i + 3 < kNewest; i += 4) {
        counts -= load_pair(x + i) > limit;
        more -= load_pair(x + i + 2) > limit;
    }
    counts += more;
    for (; i < kNewest; i += 2) counts -= load_pair(x + i) > limit;
    const long long count = counts[0] + counts[1] + (x[kNewest] > kSaturated ? 1 : 0);
    return count > kMaxSaturated;
}

// Sets of step indices 0..511 as bit k % 64 of word k / 64.
constexpr int kWords = ALG_WINDOW / 64;
struct StepSet {
    uint64_t word[kWords];

    // The steps k with k - shift in this set.
    StepSet shifted(int shift) const {
        StepSet s;
        for (int w = kWords - 1; w > 0; --w)
            s.word[w] = word[w] << shift | word[w - 1] >> (64 - shift);
        s.word[0] = word[0] << shift;
        return s;
    }
    StepSet operator&(const StepSet &o) const {
        StepSet s;
        for (int w = 0; w < kWords; ++w) s.word[w] = word[w] & o.word[w];
        return s;
    }
    // The steps first..last of this set.
    StepSet within(int first, int last) const {
        StepSet s;
        for (int w = 0; w < kWords; ++w) {
            const int lo = std::max(first - 64 * w, 0), hi = std::min(last - 64 * w, 63);
            s.word[w] = lo > hi ? 0 : word[w] & (~0ull >> (63 - hi)) & (~0ull << lo);
        }
        return s;
    }
    // Some byte of a word is all in the set, as it is where 15 or more
    // consecutive steps are: a zero byte of the complement.
    bool any_full_byte() const {
        uint64_t found = 0;
        for (int w = 0; w < kWords; ++w) {
            const uint64_t out = ~word[w];
            found |= (out - 0x0101010101010101ull) & ~out & 0x8080808080808080ull;
        }
        return found != 0;
    }
    bool any() const {
        uint64_t all = 0;
        for (int w = 0; w < kWords; ++w) all |= word[w];
        return all != 0;
    }
};

// The steps k whose stretch of count steps k-count+1..k lies in small, by
// shift-and-AND: a stretch of a + b is one of a ending at k and one of b ending
// at k - a, with the stretches of 1, 2, 4, ... combined as the bits of count.
StepSet stretches(const StepSet &small, int count) {
    StepSet run{}, power = small;  // run: stretches of length, power: of width
    int length = 0;
    for (int width = 1; width <= count; width *= 2) {
        if ((count & width) != 0) {
            run = length == 0 ? power : run & power.shifted(length);
            length += width;
        }
        if (2 * width <= count) power = power & power.shifted(width);
    }
    return run;
}

// Bit i of each lane (i < 16) moved to bit 4i.
Bits2 spread4(Bits2 v) {
    const unsigned long long masks[] = {0x000000ff000000ffull, 0x000f000f000f000full,
                                        0x0303030303030303ull, 0x1111111111111111ull};
    int shift = 24;
    for (const unsigned long long m : masks) {
        v = (v | v << shift) & m;
        shift /= 2;
    }
    return v;
}

// One word of a step set from the bits i of steps 4i + j: j = 0, 1 in the
// lanes of low, j = 2, 3 in those of high.
uint64_t interleaved(Bits2 low, Bits2 high) {
    const Bits2 l = spread4(low), h = spread4(high);
    return l[0] | l[1] << 1 | h[0] << 2 | h[1] << 3;
}

// The steps |x[k] - x[k-1]| of k and k + 1, the x[k-1] and x[k] given.
alg::Pair step_pair(const double *x, int k, alg::Pair before) {
    const Hits magnitude = {0x7fffffffffffffffll, 0x7fffffffffffffffll};  // fabs
    return (alg::Pair)((Hits)(load_pair(x + k) - before) & magnitude);
}

double step_at(const double *x, int k) { return std::fabs(x[k] - x[k - 1]); }

// The window's step sizes |x[k] - x[k-1]| for k = 1..511 as sets: the steps
// below the flat limit (NaN is not) and whether there are jumps, found in one
// pass four steps at a time without a branch on the data. Each word of a set is
// gathered from the top down, every lane's bits shifted up and a hit (-1)
// subtracted, and its four lanes then interleaved.
struct Steps {
    const double *x;
    StepSet small;             // steps below kMinVariation; step 0 is never in it
    bool jump_recent = false;  // a step above kMaxStep among 258..511
    bool jump_older = false;   // and among 1..256

    explicit Steps(const double *window) : x(window) {
        const alg::Pair flat = {kMinVariation, kMinVariation}, jump = {kMaxStep, kMaxStep};
        StepSet jumps;
        for (int w = 0; w < kWords; ++w) {
            Bits2 small_low{}, small_high{}, jump_low{}, jump_high{};
            const auto add = [&](alg::Pair low, alg::Pair high) {
                small_low = (small_low << 1) - (Bits2)(low < flat);
                small_high = (small_high << 1) - (Bits2)(high < flat);
                jump_low = (jump_low << 1) - (Bits2)(low > jump);
                jump_high = (jump_high << 1) - (Bits2)(high > jump);
            };
            const int k0 = 64 * w;
            for (int k = k0 + 60; k > k0; k -= 4)
                add(step_pair(x, k, load_pair(x + k - 1)),
                    step_pair(x, k + 2, load_pair(x + k + 1)));
            // Step 0 comes out as 0, taken out of the set below.
            add(step_pair(x, k0, w == 0 ? alg::Pair{x[0], x[0]} : load_pair(x + k0 - 1)),
                step_pair(x, k0 + 2, load_pair(x + k0 + 1)));
            small.word[w] = interleaved(small_low, small_high);
            // Jumps are rare: most words have none to interleave.
            const Bits2 any_jump = jump_low | jump_high;
            jumps.word[w] = (any_jump[0] | any_jump[1]) != 0 ? interleaved(jump_low, jump_high) : 0;
        }
        small.word[0] &= ~1ull;
        jump_older = jumps.within(1, kRecentEnd - 1).any();
        jump_recent = jumps.within(kRecentEnd + 1, kNewest).any();
    }
};

// The steps last, last-1, ..., last-count+1 add up to less than 5, summed in
// that order. The steps are not negative and a rounded sum of non-negative
// terms never decreases, so once a partial sum is 5 or more, or NaN, the whole
// sum is too: the rest need not be added.
bool small_variation(const Steps &s, int last, int count) {
    double sum = 0.0;
    for (int k = last; k > last - count; --k) {
        sum += step_at(s.x, k);
        if (!(sum < kMinVariation)) return false;
    }
    return true;
}

// Some stretch of count steps ending at first_end..last_end varies by less
// than 5 in total. For the reason above every step of a stretch whose sum is
// below 5 is itself below 5 (and not NaN), so only the stretches of small steps
// are summed, and the decision is the one of the full sums; most windows have
// no such stretch at all.
bool any_small_variation(const Steps &s, int first_end, int last_end, int count) {
    if (!s.small.any_full_byte()) return false;  // no stretch of 15 (count is 19 or 20)
    const StepSet ends = stretches(s.small, count).within(first_end, last_end);
    for (int w = 0; w < kWords; ++w)
        for (uint64_t m = ends.word[w]; m != 0; m &= m - 1)
            if (small_variation(s, 64 * w + __builtin_ctzll(m), count)) return true;
    return false;
}

// Some 20-sample stretch ending at 257..511 varies by less than 5 in total.
bool has_flat_stretch(const Steps &s) { return any_small_variation(s, kRecentEnd, kNewest, 19); }

// The older half has a jump or a flat stretch: the window counts as good
// without the interference tests. The stretches ending at 20..256 cover the
// steps 1..256, so a jump in any of them decides it.
bool older_part_skips_spectrum(const Steps &s) {
    return s.jump_older || any_small_variation(s, 20, kRecentEnd - 1, 20);
}

// Moves *index to the largest of its three neighbours (kept when at an edge).
void move_to_peak(const double *fft_data, int len, int *index) {
    const int x = *index;
    if (x < 1 || x > len - 2) return;
    *index = x + max3(fft_data + x - 1) - 1;
}

// sqd_fft's squared amplitudes of bins 0..bins-1 from their moduli.
void amplitudes(const double *moduli, double *fft_data, int bins) {
    for (int i = 0; i < bins; ++i) {
        const double amplitude = 2 * moduli[i] / ALG_WINDOW;
        fft_data[i] = amplitude * amplitude;
    }
}

// The interference test's input: the raw window less its mean, into lane 0.
void centred_window(const double *data_sqd, alg::dsp::LaneInputs &in) {
    double sum = 0.0;
    for (int i = 0; i < ALG_WINDOW; ++i) sum += data_sqd[i];
    const double average = sum / ALG_WINDOW;
    for (int i = 0; i < ALG_WINDOW; ++i) in.value[i][0] = data_sqd[i] - average;
}

// The raw window's moduli of bins 0..bins-1, the mean removed first.
void sqd_moduli(const double *data_sqd, double *moduli, int bins) {
    alg::dsp::LaneInputs centred;
    centred_window(data_sqd, centred);
    double *const out[1] = {moduli};
    alg::dsp::real_moduli(alg::dsp::plan_of_size<ALG_WINDOW>(), centred, 0, 1, out, bins);
}

}  // namespace

int alg::interference_code(const double *moduli) {
    int index_25hz = kBin25, index_50hz = kBin50;
    double fft_data[kInterferenceBins];
    amplitudes(moduli, fft_data, kInterferenceBins);
    move_to_peak(fft_data, kInterferenceBins, &index_25hz);
    move_to_peak(fft_data, kInterferenceBins, &index_50hz);
    const double freq20_24 = bin_mean(fft_data, 41, 48);
    const double freq26_30 = bin_mean(fft_data, 54, 61);
    const double freq45_49 = bin_mean(fft_data, 92, 99);
    const double value25 = fft_data[index_25hz];
    const double value50 = fft_data[index_50hz];

    if (value25 > kHum25Level && value25 > 5 * freq20_24 && value25 > 5 * freq26_30) return kHum25;
    if (value50 > 20 * freq45_49 && freq45_49 > 0 && value50 > kHum50Level) return kHum50;
    if (value25 > kHum25Level && value25 > fft_data[index_25hz - 1] && value25 > 4 * freq26_30 &&
        value25 > 4 * freq20_24 && value25 > fft_data[index_25hz + 1])
        return kHum25;
    if (value50 > kHum50Level && value50 > fft_data[index_50hz - 1] &&
        value50 > fft_data[index_50hz + 1] && value50 > 4 * freq45_49)
        return kHum50;
    return kGood;
}

namespace {

bool any_above(const double *x, int n, double level) {
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > level) return true;
    return false;
}

}  // namespace

int alg::time_domain_code(const double *data_sqd, int is_eeg_m) {
    if (no_signal(data_sqd, is_eeg_m)) return kNoSignal;
    const Steps steps(data_sqd);
    if (steps.jump_recent) return kJump;
    if (has_flat_stretch(steps)) return kFlat;
    if (older_part_skips_spectrum(steps)) return kGood;
    return kSpectrumNeeded;
}

extern "C" {

int max3(const double *vec3) noexcept {
    int position = vec3[1] > vec3[0] ? 1 : 0;
    if (vec3[2] > vec3[position]) position = 2;
    return position;
}

void sqd_fft(const double *data_sqd, int len, int *index_25hz, int *index_50hz,
             double *fft_data) noexcept {
    if (len != ALG_WINDOW) return;
    double moduli[ALG_WINDOW];
    sqd_moduli(data_sqd, moduli, ALG_WINDOW);
    amplitudes(moduli, fft_data, ALG_WINDOW);
    move_to_peak(fft_data, len, index_25hz);
    move_to_peak(fft_data, len, index_50hz);
}

int eeg_detect(const double *data_sqd, int len, int is_eeg_m) noexcept {
    if (len != ALG_WINDOW) return kNoSignal;
    const int code = alg::time_domain_code(data_sqd, is_eeg_m);
    if (code != kSpectrumNeeded) return code;
    double moduli[kInterferenceBins];
    sqd_moduli(data_sqd, moduli, kInterferenceBins);
    return alg::interference_code(moduli);
}

void poor_signal_detect(void) noexcept {
    const double *ch0 = &g_data_filt1[0][ALG_WINDOW];
    const double *ch1 = &g_data_filt1[1][ALG_WINDOW];
    alg::advance_hold_off(cfg.poor_signal_flag, cfg.poor_delay, kPoorHold, ALG_BLOCK);
    if (any_above(ch0, ALG_BLOCK, kPoorLevel)) {
        cfg.poor_signal_flag = 1;
        cfg.poor_delay = 0;
        return;
    }
    if (cfg.poor_signal_flag == 1) return;  // held: channel 1 is not looked at
    if (any_above(ch1, ALG_BLOCK, kPoorLevel)) {
        cfg.poor_signal_flag = 1;
        cfg.poor_delay = 0;
    }
}

}  // extern "C"
