// The block-by-block pipeline of the working state: three sample buffers,
// both filters, the poor-signal test, the window schedule and, at each window,
// quality codes, band powers and the channel correlation.
#include <cstring>

#include "alg_algorithm.h"

namespace {

constexpr double kSampleRate = 250.0;

// Shifts one block out of the front of each row and appends `block` at the end.
void append_block(double (*buffer)[ALG_BUFFER], const double (*block)[ALG_BLOCK]) {
    for (int c = 0; c < ALG_CHANNELS; ++c) {
        std::memmove(buffer[c], buffer[c] + ALG_BLOCK, ALG_WINDOW * sizeof(double));
        std::memcpy(buffer[c] + ALG_WINDOW, block[c], ALG_BLOCK * sizeof(double));
    }
}

void copy_window(const double (*buffer)[ALG_BUFFER], int s, double (*out)[ALG_WINDOW]) {
    for (int c = 0; c < ALG_CHANNELS; ++c)
        std::memcpy(out[c], buffer[c] + s, ALG_WINDOW * sizeof(double));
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

void band_powers(int s, double (*power_relative)[2], double (*power_absolute)[2], double *corr) {
    double data_fft[2][ALG_WINDOW], data_corr[2][ALG_WINDOW];
    copy_window(g_data_filt1, s, data_fft);
    copy_window(g_data_filt2, s, data_corr);

    double feat_fft[2][ALG_WINDOW];
    alg_fft(data_fft, feat_fft);
    double psd[2][ALG_WINDOW];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        for (int k = 0; k < ALG_WINDOW; ++k)
            psd[c][k] = 2 * (feat_fft[c][k] * feat_fft[c][k]) / ALG_WINDOW / kSampleRate;

    double psd_absolute[ALG_BANDS][2], psd_relative[ALG_BANDS][2];
    alg_spectrum(psd, power_absolute, power_relative, psd_absolute, psd_relative);
    *corr = cal_corr(data_corr);
}

}  // namespace

extern "C" void EEG_process(const double (*indata)[29], int len, double (*power_relative_out)[2],
                            double (*power_absolute_out)[2], double *feat_corr,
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

    double data_sqd[2][ALG_WINDOW];
    copy_window(g_data_raw, s, data_sqd);
    cfg.sqd_flag[0] = eeg_detect(data_sqd[0], ALG_WINDOW, is_eeg_m);
    cfg.sqd_flag[1] = eeg_detect(data_sqd[1], ALG_WINDOW, is_eeg_m);
    cfg.sqd_valid_flag = 1;
    if (cfg.sqd_flag[0] != 0 || cfg.sqd_flag[1] != 0) return;

    double power_relative[ALG_BANDS][2], power_absolute[ALG_BANDS][2];
    band_powers(s, power_relative, power_absolute, feat_corr);
    std::memcpy(power_relative_out, power_relative, sizeof power_relative);
    std::memcpy(power_absolute_out, power_absolute, sizeof power_absolute);
    cfg.valid_flag = 1;
}
