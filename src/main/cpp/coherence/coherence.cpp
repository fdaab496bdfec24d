// Welch power and cross spectra of two channels and their magnitude-squared
// coherence in five bands. The first 512 samples of each channel are cut into
// three 256-sample segments overlapping by half; each segment is windowed and
// transformed, and the per-segment spectra are averaged over the segments.
//
// mscohere_fun transforms each segment once and derives both the power and the
// cross spectra from it: the transform is deterministic, so the result is the
// same as transforming each segment again for the cross spectrum.
#include <cmath>
#include <cstddef>

#include "alg_algorithm.h"
#include "dsp/spectrum.h"

namespace {

constexpr int kSegment = 256;  // samples per segment, the transform length
constexpr int kHop = 128;      // segments overlap by half
constexpr int kSegments = 3;   // segments in the first 512 samples
constexpr int kBins = 129;     // one-sided bins 0..128; bin 128 is 125 Hz
constexpr int kLastBin = kBins - 1;

// One segment's transform: moduli and the complex bins.
struct Transform {
    double mod[kSegment];
    double re[kSegment];
    double im[kSegment];
};

using SegmentColumns = double[kBins][kSegments];  // bin x segment

// alg_fft_cpsd of the segment, read in place; only the bins of the one-sided
// spectrum get their moduli.
void transform_segment(const double *x, int segment, Transform &t) {
    alg::dsp::windowed_moduli(alg::dsp::plan_of_size<kSegment>(), x + kHop * segment,
                              coherenceWindow, alg::dsp::kWindowGainSingle, t.re, t.im, t.mod,
                              kBins);
}

// Bins 0 and 128 have no mirror image in the one-sided spectrum: halved.
void halve_edges(SegmentColumns &p, int segment) {
    p[0][segment] *= 0.5;
    p[kLastBin][segment] *= 0.5;
}

// One-sided density 2 |X|^2 / (256 * 250) of one segment into its column.
void segment_power(const Transform &t, int segment, SegmentColumns &pxx) {
    for (int j = 0; j < kBins; ++j) pxx[j][segment] = alg::dsp::density(t.mod[j], kSegment);
    halve_edges(pxx, segment);
}

// X times the conjugate of Y, scaled as segment_power, into the columns.
void segment_cross(const Transform &x, const Transform &y, int segment, SegmentColumns &pxy_r,
                   SegmentColumns &pxy_i) {
    for (int j = 0; j < kBins; ++j) {
        const double re = x.re[j] * y.re[j] + x.im[j] * y.im[j];
        const double im = y.re[j] * x.im[j] - x.re[j] * y.im[j];
        pxy_r[j][segment] = alg::dsp::power_density(re, kSegment);
        pxy_i[j][segment] = alg::dsp::power_density(im, kSegment);
    }
    halve_edges(pxy_r, segment);
    halve_edges(pxy_i, segment);
}

double segment_mean(const SegmentColumns &p, int j) {
    return ((p[j][0] + p[j][1]) + p[j][2]) / 3.0;
}

void average_power(const SegmentColumns &pxx, double *Pxx) {
    for (int j = 0; j < kBins; ++j) Pxx[j] = segment_mean(pxx, j);
}

// The complex cross spectrum is averaged before its magnitude is taken.
void average_cross(const SegmentColumns &pxy_r, const SegmentColumns &pxy_i, double *Pxy) {
    for (int j = 0; j < kBins; ++j) {
        const double tmp_x = segment_mean(pxy_r, j);
        const double tmp_y = segment_mean(pxy_i, j);
        Pxy[j] = std::sqrt(tmp_x * tmp_x + tmp_y * tmp_y);
    }
}

double band_sum(const double *Pxy, int first, int last) {
    double sum = 0.0;
    for (int j = first; j <= last; ++j) sum += Pxy[j];
    return sum;
}

}  // namespace

extern "C" {

void kfft_s(double *pr, double *pi, int n, int k, double *fr, double *fi) noexcept {
    kfft(pr, pi, n, k, fr, fi);
}

void alg_fft_cpsd(double *data_fft, double *fr, double *fi) noexcept {
    // The moduli replace the segment in data_fft.
    alg::dsp::windowed_moduli(alg::dsp::plan_of_size<kSegment>(), data_fft, coherenceWindow,
                              alg::dsp::kWindowGainSingle, fr, fi, data_fft, kSegment);
}

void alg_fft_s(double *data_fft) noexcept {
    double fr[kSegment], fi[kSegment];
    alg_fft_cpsd(data_fft, fr, fi);
}

void pwelch_fun(const double *x, double *Pxx) noexcept {
    SegmentColumns pxx;
    for (int i = 0; i < kSegments; ++i) {
        Transform t;
        transform_segment(x, i, t);
        segment_power(t, i, pxx);
    }
    average_power(pxx, Pxx);
}

void cpsd_fun(const double *x, const double *y, double *Pxy) noexcept {
    SegmentColumns pxy_r, pxy_i;
    for (int i = 0; i < kSegments; ++i) {
        Transform tx, ty;
        transform_segment(x, i, tx);
        transform_segment(y, i, ty);
        segment_cross(tx, ty, i, pxy_r, pxy_i);
    }
    average_cross(pxy_r, pxy_i, Pxy);
}

void mscohere_fun(const double *x, const double *y, double *Pxy) noexcept {
    SegmentColumns pxx, pyy, pxy_r, pxy_i;
    for (int i = 0; i < kSegments; ++i) {
        Transform tx, ty;
        transform_segment(x, i, tx);
        transform_segment(y, i, ty);
        segment_power(tx, i, pxx);
        segment_power(ty, i, pyy);
        segment_cross(tx, ty, i, pxy_r, pxy_i);
    }
    double Pxx[kBins], Pyy[kBins];
    average_power(pxx, Pxx);
    average_power(pyy, Pyy);
    average_cross(pxy_r, pxy_i, Pxy);
    for (int j = 0; j < kBins; ++j) Pxy[j] = (Pxy[j] * Pxy[j]) / (Pxx[j] * Pyy[j]);
}

void freq_coh_cal(const double *Pxy, double *delta, double *theta, double *alpha, double *beta,
                  double *gamma) noexcept {
    *delta = band_sum(Pxy, 2, 4) / 3.0;
    *theta = band_sum(Pxy, 5, 8) * 0.25;
    *alpha = band_sum(Pxy, 9, 13) / 5.0;
    *beta = band_sum(Pxy, 14, 37) / 24.0;
    *gamma = band_sum(Pxy, 38, 46) / 9.0;
}

energyCoherence get_alg_coherence(const double *indata, int len) noexcept {
    double Pxy[kBins];
    mscohere_fun(indata, indata + len, Pxy);
    energyCoherence c;
    freq_coh_cal(Pxy, &c.delta, &c.theta, &c.alpha, &c.beta, &c.gamma);
    return c;
}

}  // extern "C"

static_assert(sizeof(energyCoherence) == 5 * sizeof(double), "five doubles, no padding");
static_assert(offsetof(energyCoherence, delta) == 0 && offsetof(energyCoherence, gamma) == 32,
              "fields in band order");
