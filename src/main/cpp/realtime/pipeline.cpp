// The block-by-block pipeline of the working state: three sample buffers,
// both filters, the poor-signal test, the window schedule and, at each window,
// quality codes, band powers and the channel correlation.
#include <cstring>
#include <initializer_list>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/lanes.h"
#include "dsp/sosfilt.h"
#include "dsp/spectrum.h"
#include "math/cr_math.h"
#include "realtime/realtime_internal.h"

namespace {

constexpr int kKept = ALG_BUFFER - ALG_BLOCK;  // samples of a row that the next block keeps

// Advances the window bookkeeping by one block. Returns the buffer offset of
// the window that this block completed, or -1 when none did. Without the
// bookkeeping set by init (fft_wind 0) no window is ever completed: the offset
// would leave the buffers.
int advance_window(struct_cfg_window *w, int len) {
    if (w->fft_wind == 0) return -1;
    w->len2FFT += len;
    if (w->initial_flag == 1) {
        if (w->len2FFT < w->fft_wind) return -1;
        w->len2FFT -= w->fft_wind;
        w->initial_flag = 0;
    } else {
        if (w->len2FFT < w->fft_step) return -1;
        w->len2FFT -= w->fft_step;
    }
    const int s = ALG_BLOCK - w->len2FFT;
    return s >= 0 && s <= ALG_BLOCK ? s : -1;
}

// What the window's tests take from its samples before the transforms, in
// two passes over it with independent chains of additions side by side: the
// sums of both raw channels (which the interference test centres) and of both
// channels of the second filter (the correlation's means); then the centred
// raw channels (lanes 0 and 1), the windowed first-filter channels (lanes 2
// and 3) and the second filter's squared deviations. Every value has the
// operations, in their order, of centred_window, windowed_input and cal_std.
// Globals: reads g_data_raw, g_data_filt1, g_data_filt2 and window.
struct WindowPass {
    alg::dsp::LaneInputs lanes;
    double mean[ALG_CHANNELS], deviation[ALG_CHANNELS];

    explicit WindowPass(int s) {
        using alg::Pair;
        const double *const raw0 = g_data_raw[0] + s, *const raw1 = g_data_raw[1] + s;
        const double *const f0 = g_data_filt1[0] + s, *const f1 = g_data_filt1[1] + s;
        const double *const g0 = g_data_filt2[0] + s, *const g1 = g_data_filt2[1] + s;
        Pair raw_sum = {0.0, 0.0}, sum = {0.0, 0.0};
        for (int i = 0; i < ALG_WINDOW; ++i) {
            raw_sum += Pair{raw0[i], raw1[i]};
            sum += Pair{g0[i], g1[i]};
        }
        const Pair raw_mean = raw_sum / static_cast<double>(ALG_WINDOW);
        const Pair g_mean = sum / static_cast<double>(ALG_WINDOW);
        const Pair gain = {alg::dsp::kWindowGain, alg::dsp::kWindowGain};
        Pair var = {0.0, 0.0};
        for (int i = 0; i < ALG_WINDOW; ++i) {
            const Pair centred = Pair{raw0[i], raw1[i]} - raw_mean;
            const Pair windowed = (Pair{f0[i], f1[i]} * Pair{window[i], window[i]}) * gain;
            std::memcpy(&lanes.value[i][0], &centred, sizeof centred);
            std::memcpy(&lanes.value[i][2], &windowed, sizeof windowed);
            const Pair d = Pair{g0[i], g1[i]} - g_mean;
            var += d * d;
        }
        var = var / static_cast<double>(ALG_WINDOW - 1);
        for (int c = 0; c < ALG_CHANNELS; ++c) {
            mean[c] = g_mean[c];
            deviation[c] = alg::math::pow_half(var[c]);
        }
    }
};

// The quality codes of the window at s and, when both are good, its band
// powers and correlation (returns true then). The transforms the window needs
// (the interference test's of each channel the time-domain tests leave
// undecided, and alg_fft's of both filtered channels unless a channel is
// already bad) run side by side in one pass, with those of the lanes between
// them; what a window found bad needs no more is dropped, so every output is
// that of one step at a time.
// Globals: reads g_data_raw, g_data_filt1, g_data_filt2, window and
// cfg_time_step.nfft; writes cfg.sqd_flag.
bool evaluate_window(int s, int is_eeg_m, double (*power_relative)[ALG_CHANNELS],
                     double (*power_absolute)[ALG_CHANNELS], double *corr) {
    int code[ALG_CHANNELS];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        code[c] = alg::time_domain_code(g_data_raw[c] + s, is_eeg_m);
    const bool undecided[ALG_CHANNELS] = {code[0] == alg::kSpectrumNeeded,
                                          code[1] == alg::kSpectrumNeeded};
    const bool may_be_good = code[0] <= 0 && code[1] <= 0;  // good or undecided
    if (!may_be_good && !undecided[0] && !undecided[1]) {
        for (int c = 0; c < ALG_CHANNELS; ++c) cfg.sqd_flag[c] = code[c];
        return false;
    }

    // The lanes from the first undecided channel's (0, 1) to the last band
    // transform's (3), or to the last undecided channel's.
    WindowPass pass(s);
    const int first = undecided[0] ? 0 : undecided[1] ? 1 : 2;
    const int end = may_be_good ? 4 : undecided[1] ? 2 : 1;
    const alg::BandIndex &b = alg::band_index();
    const int bins =
        may_be_good && b.bins > alg::kInterferenceBins ? b.bins : alg::kInterferenceBins;
    double moduli[4][ALG_WINDOW];  // lane l's
    double *out[4];
    for (int l = first; l < end; ++l) out[l - first] = moduli[l];
    alg::dsp::real_moduli(alg::dsp::plan_of_size<ALG_WINDOW>(), pass.lanes, first, end - first, out,
                          bins);

    for (int c = 0; c < ALG_CHANNELS; ++c) {
        if (undecided[c]) code[c] = alg::interference_code(moduli[c]);
        cfg.sqd_flag[c] = code[c];
    }
    if (code[0] != 0 || code[1] != 0) return false;

    // alg_fft's densities of the bins the bands read (the others are never
    // looked at), then the band powers and the second filter's correlation.
    double psd[ALG_CHANNELS][ALG_WINDOW];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        for (int k = 0; k < b.bins; ++k)
            psd[c][k] = alg::dsp::density(moduli[2 + c][k], ALG_WINDOW);
    double sums[ALG_BANDS][2];  // alg_spectrum's log-densities are not read here
    alg::band_power(psd, b, power_absolute, power_relative, sums);
    *corr = alg::window_corr(g_data_filt2[0] + s, g_data_filt2[1] + s, pass.mean, pass.deviation);
    return true;
}

}  // namespace

void alg::process_shifted_block(const double (*indata)[ALG_BLOCK],
                                double (*power_relative_out)[ALG_CHANNELS],
                                double (*power_absolute_out)[ALG_CHANNELS], double *feat_corr,
                                int is_eeg_m) {
    cfg.valid_flag = 0;
    cfg.sqd_valid_flag = 0;

    // The block into the raw buffer, and both filters in one pass (filter 2 on
    // filter 1's output) straight into the newest samples of their buffers.
    for (int c = 0; c < ALG_CHANNELS; ++c)
        std::memcpy(g_data_raw[c] + kKept, indata[c], sizeof indata[c]);
    double *const out1[2] = {g_data_filt1[0] + kKept, g_data_filt1[1] + kKept};
    double *const out2[2] = {g_data_filt2[0] + kKept, g_data_filt2[1] + kKept};
    alg::filter_chain(filt1_sos, filt1_zf, &filt2_sos, filt2_zf, indata, out1, out2);
    poor_signal_detect();

    const int s = advance_window(&cfg_time_step, ALG_BLOCK);
    if (s < 0) return;

    double power_relative[ALG_BANDS][2], power_absolute[ALG_BANDS][2];
    const bool good = evaluate_window(s, is_eeg_m, power_relative, power_absolute, feat_corr);
    cfg.sqd_valid_flag = 1;
    if (!good) return;
    std::memcpy(power_relative_out, power_relative, sizeof power_relative);
    std::memcpy(power_absolute_out, power_absolute, sizeof power_absolute);
    cfg.valid_flag = 1;
}

extern "C" void EEG_process(const double (*indata)[ALG_BLOCK], int len,
                            double (*power_relative_out)[ALG_CHANNELS],
                            double (*power_absolute_out)[ALG_CHANNELS], double *feat_corr,
                            int is_eeg_m) noexcept {
    if (len != ALG_BLOCK) return;
    for (double(*buffer)[ALG_BUFFER] : {g_data_raw, g_data_filt1, g_data_filt2})
        for (int c = 0; c < ALG_CHANNELS; ++c) alg::slide(buffer[c], ALG_BUFFER, ALG_BLOCK);
    alg::process_shifted_block(indata, power_relative_out, power_absolute_out, feat_corr, is_eeg_m);
}
