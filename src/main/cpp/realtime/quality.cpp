// Signal-quality codes of one channel's raw window, and the poor-signal hold.
#include <cmath>

#include "alg_algorithm.h"

namespace {

enum Code { kGood = 0, kNoSignal = 1, kHum25 = 2, kHum50 = 3, kJump = 4, kFlat = 5 };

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
    int count = 0;
    for (int i = kNewest; i >= kRecentEnd; --i)
        if (x[i] > kSaturated && ++count > kMaxSaturated) return true;
    return false;
}

bool has_jump(const double *x) {
    for (int i = kNewest; i >= kRecentEnd + 1; --i)
        if (std::fabs(x[i] - x[i - 1]) > kMaxStep) return true;
    return false;
}

// Some 20-sample stretch ending at 257..511 varies by less than 5 in total.
bool has_flat_stretch(const double *x) {
    for (int j = kNewest; j >= kRecentEnd; --j) {
        double sum = 0.0;
        for (int k = j; k >= j - 18; --k) sum += std::fabs(x[k] - x[k - 1]);
        if (sum < kMinVariation) return true;
    }
    return false;
}

// The older half has a jump or a flat stretch: the window counts as good
// without the interference tests.
bool older_part_skips_spectrum(const double *x) {
    for (int i = kRecentEnd - 1; i >= 20; --i) {
        double sum = 0.0;
        for (int k = i; k >= i - 19; --k) {
            const double d = std::fabs(x[k] - x[k - 1]);
            if (d > kMaxStep) return true;
            sum += d;
        }
        if (sum < kMinVariation) return true;
    }
    return false;
}

int interference(const double *x) {
    int index_25hz = kBin25, index_50hz = kBin50;
    double fft_data[ALG_WINDOW] = {};
    sqd_fft(x, ALG_WINDOW, &index_25hz, &index_50hz, fft_data);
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

// Moves *index to the largest of its three neighbours (kept when at an edge).
void move_to_peak(const double *fft_data, int len, int *index) {
    const int x = *index;
    if (x < 1 || x > len - 2) return;
    *index = x + max3(fft_data + x - 1) - 1;
}

bool any_above(const double *x, int n, double level) {
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > level) return true;
    return false;
}

}  // namespace

extern "C" {

int max3(const double *vec3) noexcept {
    int position = vec3[1] > vec3[0] ? 1 : 0;
    if (vec3[2] > vec3[position]) position = 2;
    return position;
}

void sqd_fft(const double *data_sqd, int len, int *index_25hz, int *index_50hz,
             double *fft_data) noexcept {
    if (len != ALG_WINDOW) return;
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += data_sqd[i];
    const double average = sum / len;

    double pr[ALG_WINDOW], pi[ALG_WINDOW], fr[ALG_WINDOW], fi[ALG_WINDOW];
    for (int i = 0; i < len; ++i) {
        pr[i] = data_sqd[i] - average;
        pi[i] = 0.0;
    }
    kfft(pr, pi, ALG_WINDOW, 9, fr, fi);
    for (int i = 0; i < len; ++i) {
        const double amplitude = 2 * pr[i] / len;
        fft_data[i] = amplitude * amplitude;
    }
    move_to_peak(fft_data, len, index_25hz);
    move_to_peak(fft_data, len, index_50hz);
}

int eeg_detect(const double *data_sqd, int len, int is_eeg_m) noexcept {
    if (len != ALG_WINDOW) return kNoSignal;
    if (no_signal(data_sqd, is_eeg_m)) return kNoSignal;
    if (has_jump(data_sqd)) return kJump;
    if (has_flat_stretch(data_sqd)) return kFlat;
    if (older_part_skips_spectrum(data_sqd)) return kGood;
    return interference(data_sqd);
}

void poor_signal_detect(void) noexcept {
    const double *ch0 = &g_data_filt1[0][ALG_WINDOW];
    const double *ch1 = &g_data_filt1[1][ALG_WINDOW];
    if (cfg.poor_signal_flag == 1) {
        if (cfg.poor_delay > kPoorHold)
            cfg.poor_signal_flag = 0;
        else
            cfg.poor_delay += ALG_BLOCK;
    }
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
