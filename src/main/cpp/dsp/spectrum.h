// Spectra of windowed signals: the window gain, the transform of a windowed
// segment and the one-sided power density of a bin.
#ifndef ALG_DSP_SPECTRUM_H
#define ALG_DSP_SPECTRUM_H

#include "dsp/fft.h"

namespace alg {
namespace dsp {

constexpr double kSampleRate = 250.0;

// The reciprocal RMS of the Hamming window, restoring the power the window
// takes: 1.586 for the band spectrum, and the same value held in single
// precision for the coherence and the sleep spectra.
constexpr double kWindowGain = 1.586;
constexpr double kWindowGainSingle = static_cast<double>(static_cast<float>(kWindowGain));

// (x[i] * window[i]) * gain over the plan's size: the input of windowed_moduli.
void windowed_input(const FftPlan &plan, const double *x, const double *window, double gain,
                    double *out);

// The 512-point Hamming window rounded to six decimals, as stored (the band
// spectrum's exported window may have been written by a caller).
extern const double kHamming512[512];

// Transform of (x[i] * window[i]) * gain over the plan's size into fr, fi,
// and the moduli of bins 0..bins-1 into moduli (see fft for bins).
void windowed_moduli(const FftPlan &plan, const double *x, const double *window, double gain,
                     double *fr, double *fi, double *moduli, int bins);

// One-sided power density 2 p / (n * 250) of a bin of power p (|X|^2, or a
// cross product) in an n-point transform. n is a power of two, so 1/n is exact
// and dividing by n or multiplying by 1/n gives the same double, as does
// 2 p or p + p.
inline double power_density(double p, int n) { return ((p + p) * (1.0 / n)) / kSampleRate; }

// power_density of a bin of modulus m.
inline double density(double m, int n) { return power_density(m * m, n); }

}  // namespace dsp
}  // namespace alg

#endif
