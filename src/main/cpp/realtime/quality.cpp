// Signal-quality codes of one channel's raw window, and the poor-signal hold.
#include <cmath>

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
    // Counted in full rather than stopped at the 129th: the same answer without
    // a branch on every sample.
    int count = 0;
    for (int i = kRecentEnd; i <= kNewest; ++i) count += x[i] > kSaturated ? 1 : 0;
    return count > kMaxSaturated;
}

// The window's step sizes step[k] = |x[k] - x[k-1]| for k = 1..511, with what
// the time-domain tests ask of them found in straight passes without a branch
// on the data: the jumps of either half, and how many steps up to each are not
// below the flat limit (or NaN), so that a stretch of steps all below it is
// found by one subtraction.
struct Steps {
    double step[ALG_WINDOW];
    int not_small[ALG_WINDOW];  // steps 1..k at or above kMinVariation, or NaN
    bool jump_recent = false;   // a step above kMaxStep among 258..511
    bool jump_older = false;    // and among 1..256

    explicit Steps(const double *x) {
        step[0] = 0.0;  // no step before the oldest sample; never read
        for (int k = 1; k < ALG_WINDOW; ++k) step[k] = std::fabs(x[k] - x[k - 1]);
        jump_older = any_above(1, kRecentEnd - 1, kMaxStep);
        jump_recent = any_above(kRecentEnd + 1, kNewest, kMaxStep);
        not_small[0] = 0;
        for (int k = 1; k < ALG_WINDOW; ++k)
            not_small[k] = not_small[k - 1] + (step[k] < kMinVariation ? 0 : 1);
    }

    // Some step of first..last is above level: two steps per comparison, the
    // lanes' results gathered without a branch.
    bool any_above(int first, int last, double level) const {
        typedef long long Hits __attribute__((vector_size(2 * sizeof(long long))));
        const alg::Pair limit = {level, level};
        Hits hits = {0, 0};
        int k = first;
        for (; k < last; k += 2) hits |= alg::Pair{step[k], step[k + 1]} > limit;
        bool any = (hits[0] | hits[1]) != 0;
        if (k == last) any = any || step[k] > level;
        return any;
    }

    // Every step of last-count+1..last is below the flat limit.
    bool all_small(int last, int count) const { return not_small[last] == not_small[last - count]; }

    // Some stretch of count steps ending at first_end..last_end is all_small.
    bool any_all_small(int first_end, int last_end, int count) const {
        int found = 0;
        for (int j = first_end; j <= last_end; ++j) found += all_small(j, count) ? 1 : 0;
        return found > 0;
    }
};

// The steps last, last-1, ..., last-count+1 add up to less than 5, summed in
// that order. The steps are not negative and a rounded sum of non-negative
// terms never decreases, so once a partial sum is 5 or more, or NaN, the whole
// sum is too: the rest need not be added. For the same reason every step of a
// stretch whose sum is below 5 is itself below 5 (and not NaN), so a stretch
// with a step at or above the limit is decided without its sum: only stretches
// of small steps are summed, and the decision is the one of the full sums.
bool small_variation(const Steps &s, int last, int count) {
    if (!s.all_small(last, count)) return false;
    double sum = 0.0;
    for (int k = last; k > last - count; --k) {
        sum += s.step[k];
        if (!(sum < kMinVariation)) return false;
    }
    return true;
}

// Some stretch of count steps ending at first_end..last_end varies by less
// than 5 in total; most windows have no stretch of small steps at all.
bool any_small_variation(const Steps &s, int first_end, int last_end, int count) {
    if (!s.any_all_small(first_end, last_end, count)) return false;
    for (int j = last_end; j >= first_end; --j)
        if (small_variation(s, j, count)) return true;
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

// The raw window's moduli of bins 0..bins-1, the mean removed first.
void sqd_moduli(const double *data_sqd, double *moduli, int bins) {
    alg::dsp::LaneInputs centred;
    alg::centred_windows(&data_sqd, 1, centred, 0);
    double *const out[1] = {moduli};
    alg::dsp::real_moduli(*alg::dsp::fft_plan(9), centred, 1, out, bins);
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

void alg::centred_windows(const double *const *data_sqd, int count, alg::dsp::LaneInputs &in,
                          int first) {
    // Two windows' sums side by side: two chains of additions at once, each in
    // its own order.
    alg::Pair sum = {0.0, 0.0};
    const double *const x0 = data_sqd[0], *const x1 = data_sqd[count - 1];
    for (int i = 0; i < ALG_WINDOW; ++i) sum += alg::Pair{x0[i], x1[i]};
    const alg::Pair average = sum / static_cast<double>(ALG_WINDOW);
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < ALG_WINDOW; ++i) in.value[i][first + c] = data_sqd[c][i] - average[c];
}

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
