// The 512-bit twins (see avx512.h): this file alone is compiled for AVX-512F,
// and it includes what it shares with the other forms with internal linkage,
// so no copy compiled here can stand in for another. The filter chain's
// wavefront takes four sections to a vector. Of the window's transforms, the
// bit-reversal gather, the first three stages and the moduli run on four
// lanes, four transforms side by side; every later stage takes two adjacent
// positions of the four at once, eight lanes.
#include "dsp/avx512.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "alg_algorithm.h"
#include "dsp/lanes.h"

namespace alg {
namespace dsp {
namespace {
#include "dsp/fft_lanes.inc"
#include "dsp/filter_wavefront.inc"

typedef double Octet __attribute__((vector_size(8 * sizeof(double))));

// Positions 2v and 2v + 1 of four transforms: the same storage as two Quads.
typedef double OctOfQuads __attribute__((vector_size(8 * sizeof(double)), may_alias));

// The twiddles of positions w and w + 1 of every lane from a plan's spread
// stage tables.
struct SpreadTwiddles {
    static constexpr int kPositions = 2;
    const double *re, *im, *sum;
    SpreadTwiddles from(int w) const {
        return {re + kLanes * w, im + kLanes * w, sum + kLanes * w};
    }
    void operator()(OctOfQuads &wr, OctOfQuads &wi, OctOfQuads &ws, int w) const {
        std::memcpy(&wr, re + kLanes * w, sizeof wr);
        std::memcpy(&wi, im + kLanes * w, sizeof wi);
        std::memcpy(&ws, sum + kLanes * w, sizeof ws);
    }
};

}  // namespace

void real_moduli_wider(const FftPlan &plan, const double *first, double *const *moduli_out,
                       int bins) {
    alignas(64) Quad fr[kMaxPlanSize];
    alignas(64) Quad fi[kMaxPlanSize];
    real_first_stages(plan, SideBySideInputs{first}, fr, fi);
    planned_stages(reinterpret_cast<OctOfQuads *>(fr), reinterpret_cast<OctOfQuads *>(fi), plan,
                   SpreadTwiddles{plan.spread_re, plan.spread_im, plan.spread_sum}, bins, 8);
    lane_moduli(fr, fi, moduli_out, bins);
}

void filter_chain_wider(const double (*sos1)[6], CascadeStateRows<kFilter1Rows> &state1,
                        const double (*sos2)[6], CascadeStateRows<kFilter2Rows> &state2,
                        const double (*indata)[ALG_BLOCK], double *const *out1,
                        double *const *out2) {
    wavefront_chain<Octet>(sos1, state1, sos2, state2, indata, out1, out2);
}

}  // namespace dsp
}  // namespace alg
