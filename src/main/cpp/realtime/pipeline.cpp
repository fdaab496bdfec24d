// The block-by-block pipeline of the working state: three sample buffers,
// both filters, the poor-signal test, the window schedule and, at each window,
// quality codes, band powers and the channel correlation.
#include <cstring>
#include <initializer_list>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/sosfilt.h"
#include "dsp/spectrum.h"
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

// The quality codes of the window at s and, when both are good, its band
// powers and correlation (returns true then). The transforms the window needs
// (the interference test's of each channel the time-domain tests leave
// undecided, and alg_fft's of both filtered channels unless a channel is
// already bad) run side by side in one pass; the band transforms of a window
// found bad afterwards are dropped, so every output is that of one transform
// at a time.
// Globals: reads g_data_raw, g_data_filt1, g_data_filt2, window and
// cfg_time_step.nfft; writes cfg.sqd_flag.
bool evaluate_window(int s, int is_eeg_m, double (*power_relative)[ALG_CHANNELS],
                     double (*power_absolute)[ALG_CHANNELS], double *corr) {
    const alg::dsp::FftPlan &plan = *alg::dsp::fft_plan(9);
    const alg::BandIndex &b = alg::band_index();
    int code[ALG_CHANNELS];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        code[c] = alg::time_domain_code(g_data_raw[c] + s, is_eeg_m);

    alg::dsp::LaneInputs inputs;
    double moduli[2 * ALG_CHANNELS][ALG_WINDOW];
    double *out[2 * ALG_CHANNELS];
    int count = 0, quality_lane[ALG_CHANNELS] = {-1, -1};
    const double *undecided[ALG_CHANNELS];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        if (code[c] == alg::kSpectrumNeeded) {
            undecided[count] = g_data_raw[c] + s;
            quality_lane[c] = count++;
        }
    if (count > 0) alg::centred_windows(undecided, count, inputs, 0);
    const bool may_be_good = code[0] <= 0 && code[1] <= 0;  // good or undecided
    const int band_lane = count;
    if (may_be_good)
        for (int c = 0; c < ALG_CHANNELS; ++c)
            alg::dsp::windowed_input(plan, g_data_filt1[c] + s, window, alg::dsp::kWindowGain,
                                     &inputs.value[0][count++], 4);
    for (int k = 0; k < count; ++k) out[k] = moduli[k];
    const int bins =
        may_be_good && b.bins > alg::kInterferenceBins ? b.bins : alg::kInterferenceBins;
    alg::dsp::real_moduli(plan, inputs, count, out, bins);

    for (int c = 0; c < ALG_CHANNELS; ++c) {
        if (quality_lane[c] >= 0) code[c] = alg::interference_code(moduli[quality_lane[c]]);
        cfg.sqd_flag[c] = code[c];
    }
    if (code[0] != 0 || code[1] != 0) return false;

    // alg_fft's densities of the bins the bands read (the others are never
    // looked at), then the band powers and the second filter's correlation.
    double psd[ALG_CHANNELS][ALG_WINDOW];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        for (int k = 0; k < b.bins; ++k)
            psd[c][k] = alg::dsp::density(moduli[band_lane + c][k], ALG_WINDOW);
    double sums[ALG_BANDS][2];  // alg_spectrum's log-densities are not read here
    alg::band_power(psd, b, power_absolute, power_relative, sums);
    *corr = alg::window_corr(g_data_filt2[0] + s, g_data_filt2[1] + s);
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
    alg::filter_chain<ALG_BLOCK, 9, 2>(filt1_sos, filt1_zf, &filt2_sos, filt2_zf, indata, out1,
                                       out2);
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
