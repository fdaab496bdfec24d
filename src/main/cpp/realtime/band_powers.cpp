// Windowed magnitude spectrum of a 512-sample window and the ten band powers.
#include <cmath>

#include "alg_algorithm.h"
#include "alg_numeric.h"
#include "dsp/spectrum.h"
#include "math/cr_math.h"
#include "realtime/bands.h"
#include "realtime/realtime_internal.h"

// In the order of alg::Band (realtime/bands.h).
extern "C" const int band_range[ALG_BANDS][2] = {
    {1, 4},   {4, 8},   {8, 13},  {8, 10},  {10, 13},  // delta, theta, alpha, low beta, 10-13
    {13, 15}, {13, 37}, {20, 37}, {37, 45}, {13, 22},  // 13-15, beta, hi beta, gamma, ac beta
};
static_assert(sizeof band_range == 80, "band table layout");

namespace {

using alg::dsp::kSampleRate;
// Bands whose powers make up the total that relative powers refer to, in the
// order of their sum.
constexpr alg::Band kTotalBands[] = {alg::kDelta, alg::kTheta, alg::kAlpha, alg::kBeta,
                                     alg::kGamma};
constexpr int kTotalBandCount = sizeof kTotalBands / sizeof kTotalBands[0];

// Per channel, each band's value in percent of the sum of the total's bands
// (relative powers from absolute ones, and likewise for the log-densities).
void percent_of_total(const double (*value)[ALG_CHANNELS], double (*percent)[ALG_CHANNELS]) {
    for (int c = 0; c < ALG_CHANNELS; ++c) {
        double total = value[kTotalBands[0]][c];
        for (int t = 1; t < kTotalBandCount; ++t) total = total + value[kTotalBands[t]][c];
        for (int i = 0; i < ALG_BANDS; ++i) percent[i][c] = (value[i][c] * 100) / total;
    }
}

}  // namespace

extern "C" void alg_fft(const double (*data_fft)[ALG_WINDOW],
                        double (*feat_fft)[ALG_WINDOW]) noexcept {
    const alg::dsp::FftPlan &plan = alg::dsp::plan_of_size<ALG_WINDOW>();
    double fr[ALG_WINDOW], fi[ALG_WINDOW];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        alg::dsp::windowed_moduli(plan, data_fft[c], window, alg::dsp::kWindowGain, fr, fi,
                                  feat_fft[c], ALG_WINDOW);
}

extern "C" void cfg_pxx_range(int (*band_index)[2]) noexcept {
    const double idx_per_hz = cfg_time_step.nfft / kSampleRate;
    for (int i = 0; i < ALG_BANDS; ++i)
        for (int e = 0; e < 2; ++e)
            band_index[i][e] = alg::round_to_int(idx_per_hz * band_range[i][e] + 1.0);
}

const alg::BandIndex &alg::band_index() {
    // Kept for the last transform size seen: they change only with nfft.
    static BandIndex cached = {0, {}, 0, 0.0};
    static bool valid = false;
    // The result refers to the static itself, so a later call with a different nfft changes what
    // earlier callers see.
    if (valid && cached.nfft == cfg_time_step.nfft) return cached;
    cached.nfft = cfg_time_step.nfft;
    cfg_pxx_range(cached.index);
    cached.bins = 0;
    for (const auto &band : cached.index) {
        // The highest bin that any band reads, capped at the window; evaluate_window computes
        // densities only up to it.
        const int last = band[1] > ALG_WINDOW ? ALG_WINDOW : band[1];
        if (last > cached.bins) cached.bins = last;
    }
    cached.freq_res = kSampleRate / cfg_time_step.nfft;
    valid = true;
    return cached;
}

void alg::band_power(const double (*feat_fft)[ALG_WINDOW], const BandIndex &b,
                     double (*power_absolute_out)[ALG_CHANNELS],
                     double (*power_relative)[ALG_CHANNELS], double (*sums)[ALG_CHANNELS]) {
    double power_absolute[ALG_BANDS][2];
    for (int i = 0; i < ALG_BANDS; ++i) {
        const int ind_sta = b.index[i][0], ind_end = b.index[i][1];
        // One-based bins; only those inside the 512 of the window are summed.
        const int first = ind_sta < 1 ? 1 : ind_sta;
        const int last = ind_end > ALG_WINDOW ? ALG_WINDOW : ind_end;
        double sum0 = 0.0, sum1 = 0.0;
        for (int j = first - 1; j <= last - 1; ++j) {
            sum0 += feat_fft[0][j];
            sum1 += feat_fft[1][j];
        }
        power_absolute[i][0] = b.freq_res * sum0;
        power_absolute[i][1] = b.freq_res * sum1;
        power_absolute_out[i][0] = power_absolute[i][0];
        power_absolute_out[i][1] = power_absolute[i][1];
        sums[i][0] = sum0;
        sums[i][1] = sum1;
    }
    percent_of_total(power_absolute, power_relative);
}

extern "C" void alg_spectrum(const double (*feat_fft)[ALG_WINDOW],
                             double (*power_absolute_out)[ALG_CHANNELS],
                             double (*power_relative)[ALG_CHANNELS],
                             double (*psd_absolute)[ALG_CHANNELS],
                             double (*psd_relative)[ALG_CHANNELS]) noexcept {
    const alg::BandIndex &b = alg::band_index();
    double sums[ALG_BANDS][2];
    alg::band_power(feat_fft, b, power_absolute_out, power_relative, sums);
    for (int i = 0; i < ALG_BANDS; ++i) {
        const double bins = b.index[i][1] - b.index[i][0] + 1;
        psd_absolute[i][0] = alg::math::log10(sums[i][0]) / bins;
        psd_absolute[i][1] = alg::math::log10(sums[i][1]) / bins;
    }
    percent_of_total(psd_absolute, psd_relative);
}
