// The 512-bit twins (see avx2.h): this file alone is compiled for AVX-512F,
// and it includes what it shares with the other forms with internal linkage,
// so no copy compiled here can stand in for another. The filter chain's
// wavefront takes four sections to a vector. Of the window's transforms, the
// bit-reversal gather, the first three stages and the moduli run on four
// lanes, four transforms side by side; every later stage takes two adjacent
// positions of the four at once, eight lanes.
#include "dsp/avx2.h"

#if defined(__x86_64__)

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

// A plan's stage tables with each value repeated over four lanes, so that
// eight doubles from value w on are the twiddles of positions w and w + 1.
struct SpreadTables {
    alignas(64) double re[4 * kMaxPlanSize];
    alignas(64) double im[4 * kMaxPlanSize];
    alignas(64) double sum[4 * kMaxPlanSize];
    explicit SpreadTables(const FftPlan &plan) {
        for (int w = 0; w < plan.n; ++w)
            for (int l = 0; l < 4; ++l) {
                re[4 * w + l] = plan.stage_re[w];
                im[4 * w + l] = plan.stage_im[w];
                sum[4 * w + l] = plan.stage_sum[w];
            }
    }
};

const SpreadTables &spread_tables(const FftPlan &plan) {
    // Built once per plan, safely under concurrent first calls.
    if (plan.log2n == 8) {
        static const SpreadTables tables256(plan);
        return tables256;
    }
    static const SpreadTables tables512(plan);
    return tables512;
}

struct SpreadTwiddles {
    static constexpr int kPositions = 2;
    const double *re, *im, *sum;
    SpreadTwiddles from(int w) const { return {re + 4 * w, im + 4 * w, sum + 4 * w}; }
    void operator()(OctOfQuads &wr, OctOfQuads &wi, OctOfQuads &ws, int w) const {
        std::memcpy(&wr, re + 4 * w, sizeof wr);
        std::memcpy(&wi, im + 4 * w, sizeof wi);
        std::memcpy(&ws, sum + 4 * w, sizeof ws);
    }
};

}  // namespace

void real_moduli_wider(const FftPlan &plan, const double *first, double *const *moduli_out,
                       int bins) {
    alignas(64) Quad fr[kMaxPlanSize];
    alignas(64) Quad fi[kMaxPlanSize];
    real_first_stages(plan, SideBySideInputs{first}, fr, fi);
    const SpreadTables &t = spread_tables(plan);
    planned_stages(reinterpret_cast<OctOfQuads *>(fr), reinterpret_cast<OctOfQuads *>(fi), plan,
                   SpreadTwiddles{t.re, t.im, t.sum}, bins, 8);
    lane_moduli(fr, fi, moduli_out, bins);
}

void filter_chain_wider(const double (*sos1)[6], double (*state1)[4], const double (*sos2)[6],
                        double (*state2)[4], const double (*indata)[ALG_BLOCK], double *const *out1,
                        double *const *out2) {
    wavefront_chain<Octet>(sos1, state1, sos2, state2, indata, out1, out2);
}

}  // namespace dsp
}  // namespace alg

#endif
