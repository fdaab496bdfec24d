// Spindle features of one block: the spindle measure and its threshold, and
// every 16th block the spectral step with its downtrend and stability tests.
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/sliding_median.h"
#include "dsp/sort.h"
#include "dsp/spectrum.h"
#include "sleep/sleep_internal.h"

namespace alg {
namespace sleep {
namespace {

constexpr int kRmsSamples = 25;  // 100 ms of the spindle-band signal
constexpr double kRmsBaseFactor = 1.5;
constexpr int kBandFirst = 41;  // bins of about 20.0 .. 45.4 Hz
constexpr int kBandLast = 93;
constexpr int kBandBins = kBandLast - kBandFirst + 1;
constexpr double kMaxBandMean = 1.0;     // above it the signal is flagged as bad
constexpr double kMaxStableStd = 0.015;  // the stability test fires strictly below it

// Room for the detector's medians (of the spindle measures and of the band
// means), so that taking one allocates nothing. The detector is process-wide
// state, called one block at a time, and so is this buffer.
double median_work[kRmsCatch];

double detector_median(const double *in, int len) { return median_in(in, len, median_work); }

// The spindle measures' median, followed as their history moves on.
SlidingMedian<kRmsCatch> rms_median;

// Moves every element one place toward the front; the last keeps its value.
void shift(double *history, int len) {
    std::memmove(history, history + 1, sizeof(double) * static_cast<size_t>(len - 1));
}

void append(double *history, int len, double value) {
    shift(history, len);
    history[len - 1] = value;
}

// The downtrend and stability tests on the full history.
// Globals: reads cfg_spindle.psd_catch; writes psd_downtrend, psd_stability
// and psd_std of cfg_spindle.
void run_tests() {
    struct_cfg_spindle &sp = cfg_spindle;
    const double *prev = sp.psd_catch;
    const double *next = sp.psd_catch + kPsdHalf;
    const double p20 = prctile_c(prev, 20);
    const double n80 = prctile_c(next, 80);
    const double prev_std = cal_std_s(prev, kPsdHalf);
    const double next_std = cal_std_s(next, kPsdHalf);
    if (p20 > n80 && prev_std > next_std) sp.psd_downtrend[1] = sp.psd_catch[kPsdHalf - 1];

    sp.psd_std = prev_std;
    if (0 < prev_std && prev_std < kMaxStableStd) sp.psd_stability[1] = prev_std;
}

}  // namespace

double band_mean() {
    // alg_fft_sleep_s of the window, read in place, up to the last bin summed.
    double fr[kWindow], fi[kWindow], mod[kWindow];
    dsp::windowed_moduli(dsp::plan_of_size<kWindow>(), g_data_filt1_s[0], window_s,
                         dsp::kWindowGainSingle, fr, fi, mod, kBandLast + 1);
    double sum = 0.0;
    for (int i = kBandFirst; i <= kBandLast; ++i) sum += dsp::density(mod[i], kWindow);
    return sum / kBandBins;
}

void spectral_update(double m) {
    struct_cfg_spindle &sp = cfg_spindle;
    if (m > kMaxBandMean) {
        cfg_s.sqd_flag = 1;
        cfg_s.sqd_delay = 0;
        cfg_s.poor_signal_flag = 1;
        cfg_s.poor_delay = 0;
    }
    append(sp.psd_med_catch, kPsdMedCatch, m);
    sp.psd_high = sp.psd_med_catch[0] != 0 ? detector_median(sp.psd_med_catch, kPsdMedCatch) : m;
    append(sp.psd_catch, kPsdCatch, sp.psd_high);
    if (sp.psd_catch[0] != 0) run_tests();
}

}  // namespace sleep
}  // namespace alg

extern "C" {

struct_cfg_spindle cfg_spindle;

void alg_fft_sleep_s(double *data_fft) noexcept {
    double fr[alg::sleep::kWindow], fi[alg::sleep::kWindow];
    alg::dsp::windowed_moduli(alg::dsp::plan_of_size<alg::sleep::kWindow>(), data_fft, window_s,
                              alg::dsp::kWindowGainSingle, fr, fi, data_fft, alg::sleep::kWindow);
}

void spindle_feature(const double (*indata)[ALG_SLEEP_BLOCK], int) noexcept {
    using namespace alg::sleep;
    struct_cfg_spindle &sp = cfg_spindle;
    cfg_s.psd_timer = 0;
    eeg_filter_module_s(indata);
    signal_quality_module_s(indata);
    poor_signal_detect_s();
    cfg_s.bad_flag = (cfg_s.sqd_flag != 0 || cfg_s.poor_signal_flag != 0) ? 1 : 0;

    // A bad block repeats the last measure.
    shift(sp.spindle_rms_catch, kRmsCatch);
    rms_median.shifted();
    if (cfg_s.bad_flag == 0) {
        sp.spindle_rms = cal_rms_s(&g_data_filt2_s[0][kWindow - kRmsSamples], kRmsSamples);
        sp.spindle_rms_catch[kRmsCatch - 1] = sp.spindle_rms;
    }

    if (sp.spindle_rms_catch[0] != 0 && cfg_s.count == 0)
        sp.rms_base = kRmsBaseFactor * rms_median.median(sp.spindle_rms_catch, median_work);

    cfg_s.count += 1;
    if (cfg_s.count >= kStepBlocks) {
        cfg_s.psd_timer = 1;
        cfg_s.count -= kStepBlocks;
        if (sp.psd_downtrend[1] == 0 && sp.psd_stability[1] == 0) spectral_update(band_mean());
    }
}

}  // extern "C"
