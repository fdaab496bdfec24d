// Internal entries of the real-time analysis that read windows in place.
#ifndef ALG_REALTIME_INTERNAL_H
#define ALG_REALTIME_INTERNAL_H

#include "alg_algorithm.h"

namespace alg {

// EEG_process of a block once the rows of the three sample buffers have
// moved one block toward the front: writes their newest 29 samples and runs
// the rest of the pipeline.
// Globals: reads and writes cfg, cfg_time_step, filt1_zf, filt2_zf, g_data_raw,
// g_data_filt1 and g_data_filt2; reads window.
void process_shifted_block(const double (*indata)[ALG_BLOCK],
                           double (*power_relative_out)[ALG_CHANNELS],
                           double (*power_absolute_out)[ALG_CHANNELS], double *feat_corr,
                           int is_eeg_m);

// cfg_pxx_range's band indices for the transform length nfft, the number of
// bins 0..bins-1 they read inside the window, and the bin spacing in Hz.
struct BandIndex {
    int nfft;
    int index[ALG_BANDS][2];
    int bins;
    double freq_res;
};

// The band indices of cfg_time_step.nfft, computed again only when it changes.
// Globals: reads cfg_time_step.nfft (through cfg_pxx_range).
const BandIndex &band_index();

// alg_spectrum's absolute and relative band powers, and each band's sum of
// densities in sums, without the log-densities.
void band_power(const double (*feat_fft)[ALG_WINDOW], const BandIndex &b,
                double (*power_absolute_out)[ALG_CHANNELS], double (*power_relative)[ALG_CHANNELS],
                double (*sums)[ALG_CHANNELS]);

// cal_corr of the two 512-sample windows starting at x0 and x1.
double window_corr(const double *x0, const double *x1);

// window_corr's sum once the windows' means and deviations (cal_std's) are
// known.
double window_corr(const double *x0, const double *x1, const double *mean, const double *deviation);

// The quality code of a raw 512-sample window from its time-domain tests
// alone (eeg_detect's codes), or kSpectrumNeeded when the interference test
// decides.
constexpr int kSpectrumNeeded = -1;
int time_domain_code(const double *data_sqd, int is_eeg_m);

// The interference test's code from the moduli of bins 0..kInterferenceBins-1
// of the centred window; it reads bins up to one past a peak next to bin 102.
constexpr int kInterferenceBins = 105;
int interference_code(const double *moduli);

// The band spectrum's window as stored (the exported array may have been written).
// Globals: writes window.
void reset_window();

}  // namespace alg

#endif
