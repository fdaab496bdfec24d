// The state of a biquad cascade for both channels of a block, as the library's
// arrays hold it (filt1_zf and filt2_zf, a slot's copies of them,
// filt1_zf_sleep and filt2_zf_s): row r is signal r of the cascade, the input
// (row 0) and then each section's output, so that a cascade of S sections has
// S + 1 rows; in each row, columns older_column(c) and newer_column(c) hold
// channel c's last two samples. The sizes of the library's cascades are those
// of these arrays, deduced from their types here and in the templates that
// take them.
#ifndef ALG_DSP_FILTER_STATE_H
#define ALG_DSP_FILTER_STATE_H

#include <type_traits>

#include "alg_algorithm.h"

namespace alg {

constexpr int kStateColumns = 2 * ALG_CHANNELS;
constexpr int older_column(int channel) { return 2 * channel; }
constexpr int newer_column(int channel) { return 2 * channel + 1; }

// A state of Rows rows.
template <int Rows>
using CascadeStateRows = double[Rows][kStateColumns];

// The rows of a state array's type.
template <class State>
constexpr int kRowsOf = static_cast<int>(std::extent<State>::value);

// The real-time cascades: filter 1 (filt1_sos, a row per section) and filter
// 2 (filt2_sos, its one section), then filter 2 on filter 1's output.
constexpr int kFilter1Rows = kRowsOf<decltype(filt1_zf)>;
constexpr int kFilter2Rows = kRowsOf<decltype(filt2_zf)>;
static_assert(kFilter1Rows == static_cast<int>(std::extent<decltype(filt1_sos)>::value) + 1 &&
                  kFilter2Rows == 2 && std::rank<decltype(filt2_sos)>::value == 1,
              "a state row for the input and for each section");
static_assert(std::extent<decltype(filt1_zf), 1>::value == kStateColumns &&
                  std::extent<decltype(filt2_zf), 1>::value == kStateColumns,
              "two samples of each channel");

// Whether a chain of two cascades (filter_chain, dsp/sosfilt.h) of these
// sizes is the real-time block's, the one chain with wider twins (the sleep
// detector's four sections gain too little from them).
template <int N, int Rows1, int Rows2>
constexpr bool is_realtime_chain() {
    return N == ALG_BLOCK && Rows1 == kFilter1Rows && Rows2 == kFilter2Rows;
}

namespace dsp {

// filter_chain of the real-time block's chain: the form of its twins.
typedef void RealtimeChain(const double (*sos1)[6], CascadeStateRows<kFilter1Rows> &state1,
                           const double (*sos2)[6], CascadeStateRows<kFilter2Rows> &state2,
                           const double (*indata)[ALG_BLOCK], double *const *out1,
                           double *const *out2);

}  // namespace dsp
}  // namespace alg

#endif
