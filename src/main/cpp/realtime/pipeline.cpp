// The block-by-block pipeline of the working state: three sample buffers,
// both filters, the poor-signal test, the window schedule and, at each window,
// quality codes, band powers and the channel correlation.
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/spectrum.h"
#include "realtime/realtime_internal.h"

namespace {

// Shifts one block out of the front of each row and appends `block` at the end.
void append_block(double (*buffer)[ALG_BUFFER], const double (*block)[ALG_BLOCK]) {
    for (int c = 0; c < ALG_CHANNELS; ++c)
        alg::slide_append(buffer[c], ALG_BUFFER, block[c], ALG_BLOCK);
}

// Bins 0..n-1 that alg_spectrum reads: up to the highest band end inside the window.
// Globals: reads cfg_time_step.nfft (through cfg_pxx_range).
int bins_read() {
    int band_index[ALG_BANDS][2];
    cfg_pxx_range(band_index);
    int bins = 0;
    for (const auto &band : band_index) {
        const int last = band[1] > ALG_WINDOW ? ALG_WINDOW : band[1];
        if (last > bins) bins = last;
    }
    return bins;
}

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

// alg_fft of the filtered window at s and the densities of the bins the bands
// read (the others are never looked at), then the band powers and the
// correlation of the second filter's window.
// Globals: reads g_data_filt1, g_data_filt2, window and cfg_time_step.nfft.
void band_powers(int s, double (*power_relative)[2], double (*power_absolute)[2], double *corr) {
    const alg::dsp::FftPlan &plan = *alg::dsp::fft_plan(9);
    const int bins = bins_read();
    double psd[2][ALG_WINDOW], fr[ALG_WINDOW], fi[ALG_WINDOW];
    for (int c = 0; c < ALG_CHANNELS; ++c) {
        alg::dsp::windowed_moduli(plan, g_data_filt1[c] + s, window, alg::dsp::kWindowGain, fr, fi,
                                  psd[c], bins);
        for (int k = 0; k < bins; ++k) psd[c][k] = alg::dsp::density(psd[c][k], ALG_WINDOW);
    }

    double psd_absolute[ALG_BANDS][2], psd_relative[ALG_BANDS][2];
    alg_spectrum(psd, power_absolute, power_relative, psd_absolute, psd_relative);
    *corr = alg::window_corr(g_data_filt2[0] + s, g_data_filt2[1] + s);
}

}  // namespace

extern "C" void EEG_process(const double (*indata)[ALG_BLOCK], int len,
                            double (*power_relative_out)[ALG_CHANNELS],
                            double (*power_absolute_out)[ALG_CHANNELS], double *feat_corr,
                            int is_eeg_m) noexcept {
    if (len != ALG_BLOCK) return;
    cfg.valid_flag = 0;
    cfg.sqd_valid_flag = 0;

    append_block(g_data_raw, indata);
    double filt1_out[2][ALG_BLOCK], filt2_out[2][ALG_BLOCK];
    alg_preprocess(indata, filt1_out, 1);
    append_block(g_data_filt1, filt1_out);
    alg_preprocess(filt1_out, filt2_out, 2);
    append_block(g_data_filt2, filt2_out);
    poor_signal_detect();

    const int s = advance_window(&cfg_time_step, len);
    if (s < 0) return;

    cfg.sqd_flag[0] = eeg_detect(g_data_raw[0] + s, ALG_WINDOW, is_eeg_m);
    cfg.sqd_flag[1] = eeg_detect(g_data_raw[1] + s, ALG_WINDOW, is_eeg_m);
    cfg.sqd_valid_flag = 1;
    if (cfg.sqd_flag[0] != 0 || cfg.sqd_flag[1] != 0) return;

    double power_relative[ALG_BANDS][2], power_absolute[ALG_BANDS][2];
    band_powers(s, power_relative, power_absolute, feat_corr);
    std::memcpy(power_relative_out, power_relative, sizeof power_relative);
    std::memcpy(power_absolute_out, power_absolute, sizeof power_absolute);
    cfg.valid_flag = 1;
}
