// Internal entries of the real-time analysis that read windows in place.
#ifndef ALG_REALTIME_INTERNAL_H
#define ALG_REALTIME_INTERNAL_H

namespace alg {

// cal_corr of the two 512-sample windows starting at x0 and x1.
double window_corr(const double *x0, const double *x1);

// The interference test's squared amplitudes of bins 0..bins-1 of a raw
// 512-sample window (sqd_fft's fft_data), without the peak search.
void sqd_amplitudes(const double *data_sqd, double *fft_data, int bins);

// The band spectrum's window as stored (the exported array may have been written).
// Globals: writes window.
void reset_window();

}  // namespace alg

#endif
