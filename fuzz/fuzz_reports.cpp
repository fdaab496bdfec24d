// The report functions on arbitrary curves within their length contracts: any
// doubles (NaN, infinities, subnormals). Each curve is an exact-size heap array,
// so ASan catches any read or write past it; results are checked against their
// stated ranges, and the fast sorts against the literal exchange sort.
//
// Input: selector, parameter, 16-bit length, two raw doubles of parameters,
// then raw doubles that are repeated to fill the curve (zeros when there are none).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "alg_algorithm.h"
#include "fuzz_input.h"
#include "support/exchange_sort.h"

namespace {

using fuzz::Buffer;
using fuzz::require;

// Exclusive bound on the drawn length: a 16-bit value of 5000 becomes 5000 % 2048 = 904.
constexpr int kMaxExtra = 2048;

// Compares representations, so a NaN matches an identical NaN, while 0.0 and -0.0 differ; == would
// do the opposite in both cases.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool in_range(double v, double lo, double hi) { return v >= lo && v <= hi; }
bool in_range_or_nan(double v, double lo, double hi) {
    return std::isnan(v) || in_range(v, lo, hi);
}

// Two parameters taken from the input: quantization bases, ratio baselines.
struct Params {
    double first, second;
};

struct Curve {
    Buffer<double> values;
    // Consumes the rest of the input. Three raw doubles and len 7 give pool elements 0 1 2 0 1 2
    // 0. With fewer than 8 bytes left the pool is empty, and testing it avoids a modulo by zero.
    Curve(fuzz::Input &in, int len) : values(static_cast<size_t>(len)) {
        const size_t pool = in.remaining() / 8;
        Buffer<double> raw(pool);
        for (size_t i = 0; i < pool; ++i) raw[i] = in.raw_double();
        for (int i = 0; i < len; ++i) values[size_t(i)] = pool ? raw[size_t(i) % pool] : 0.0;
    }
    double *get() { return values.get(); }
    int len() const { return static_cast<int>(values.size()); }
};

void copy_into(Buffer<double> &to, Curve &from) {
    std::memcpy(to.get(), from.get(), from.values.size() * sizeof(double));
}

void statistics(Curve &c) {
    const int n = c.len();
    Buffer<double> fast{size_t(n)}, literal{size_t(n)};
    copy_into(fast, c);
    copy_into(literal, c);
    rader_sort(fast.get(), n);
    oracle::exchange_sort_desc(literal.get(), n);
    // NaNs and signed zeros must also land in the same places. This has to precede outlier_pro,
    // which rewrites fast in place.
    require(std::memcmp(fast.get(), literal.get(), size_t(n) * sizeof(double)) == 0);

    const double med = median(c.get(), n);
    require(same_bits(med, oracle::median(c.get(), n)));
    require(same_bits(med, outlier_pro(fast.get(), n)));
    (void)cal_mean(c.get(), n);
    (void)rader_cal_std(c.get(), n);
}

void focus(Curve &c, uint8_t param) {
    static const int kTypes[4] = {0, 2, 3, 4};
    const int type = kTypes[param % 4];
    Buffer<double> score{size_t(c.len())};
    double mean = 0, max = 0;
    // Starting at -1 shows whether the call wrote the rank: type 0 must replace it, the other
    // types must leave it alone.
    int rank = -1;
    const focusStruct r =
        focus_score_calculate(c.get(), c.len(), score.get(), &mean, &max, &rank, type);
    // The first test is false for NaN, so even a curve full of NaN has to yield a numeric maximum.
    require(r.max >= 0 && same_bits(r.max, max) && same_bits(r.mean, mean));
    require(type == 0 ? (r.rank >= 0 && r.rank <= 99 && r.rank == rank)
                      : (r.rank == 0 && rank == -1));
}

void smoothing(Curve &c, const Params &p, uint8_t param) {
    const int n = c.len();
    Buffer<double> out{size_t(n)};
    if (param & 1) {
        smooth_array(c.get(), n, out.get());
    } else {
        smooth_pro(c.get(), n, out.get());
    }
    // Reads the curve as the smoother left it, since both smoothers change it in place, and
    // overwrites their output. The bases are raw input and may be equal, reversed or NaN, so NaN
    // results pass the check.
    quantization_algorithm(c.get(), n, p.first, p.second, out.get());
    for (int i = 0; i < n; ++i) require(in_range_or_nan(out[size_t(i)], 0, 100));
}

// Length 7 gives n = 3: x is elements 0..2, y is 3..5 and the last value is unused. Lengths 0 and
// 1 give n = 0, where polyfit returns NaN coefficients.
void line_fit(Curve &c, uint8_t param) {
    // x and y from the two halves of the curve; any order 0..5 (the Java entry uses 1).
    const int n = c.len() / 2;
    const int order = param % 6;
    Buffer<double> a{size_t(order) + 1};
    polyfit(n, c.get(), c.get() + n, order, a.get());
}

void radar(Curve &c) {
    int raders[5];
    rader_map(c.get(), c.len(), raders);
    for (int r : raders) require(r >= 0 && r <= 100);
}

void mindfulness(Curve &c) {
    const mindfulnessScore s = getMindfulnessScore(c.get(), c.len());
    require(in_range_or_nan(s.percent, 0, 100));
    require(std::isnan(s.potential) || s.potential <= 100);
}

void ratio_curve(Curve &c, const Params &p) {
    const int n = c.len();
    struct_result r = calculate_tbr(c.get(), n);
    require(r.newtbrs && r.indexs && r.birds && r.didis);
    // Each value counts once, in a section or as missing: with n = 120 and 20 missing, the
    // sections must add up to 100.
    require(r.sections[0] + r.sections[1] + r.sections[2] + r.nulllength == n);
    require(r.sections[3] == r.nulllength && r.tbrhasnull == (r.nulllength > 0));
    require(r.bn >= 0 && r.bn <= n && r.dn >= 0 && r.dn <= n);
    for (int i = 0; i < r.bn; ++i) require(r.birds[i] >= 0 && r.birds[i] < n);
    for (int i = 0; i < r.dn; ++i) require(r.didis[i] >= 0 && r.didis[i] < n);
    std::free(r.newtbrs);
    std::free(r.indexs);
    std::free(r.birds);
    std::free(r.didis);

    Buffer<float> wave{size_t(n)};
    for (int i = 0; i < n; ++i) wave[size_t(i)] = static_cast<float>(c.get()[i]);
    const float up = static_cast<float>(p.first);
    const float down = static_cast<float>(p.second);
    const tbr_output_t w = tbr_output_wave(wave.get(), n, up, down);
    require(w.error_flag == 0 && w.newtbrs_len == n);
    require(w.sections_num[0] + w.sections_num[1] + w.sections_num[2] == n);
    // n / 4 is the capacity of both position arrays, so n = 130 allows 32 entries; the lengths are
    // checked before the loops rely on them.
    require(w.didis_len >= 0 && w.didis_len <= n / 4 && w.birds_len >= 0 && w.birds_len <= n / 4);
    for (int i = 0; i < w.didis_len; ++i) require(w.didis_point[i] >= 2 && w.didis_point[i] <= n);
    for (int i = 0; i < w.birds_len; ++i) require(w.birds_point[i] >= 2 && w.birds_point[i] <= n);
    // Ends the life of the arrays w shares with tbr_output, so it must follow the loops. Each call
    // allocates new ones, which would leak without it.
    freePoint();
}

void single_values(Curve &c) {
    for (int i = 0; i < c.len() && i < 64; ++i) {
        const double v = c.get()[i];
        for (int score : {mapStress(v), mapFocus(v), mapFatig(v)})
            require(score >= 0 && score <= 100);
    }
}

void coherence(Curve &c) {
    // The second channel starts at len (0..n-512); the array is exactly len + 512 long.
    const int n = c.len();
    // With n = 1000, len is 488: channel 2 occupies 488..999 and overlaps channel 1 in 488..511.
    // With n = 512 both channels are the same samples.
    const int len = n - 512;
    const energyCoherence e = get_alg_coherence(c.get(), len);
    bool moderate = true;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(c.get()[i]);
        // NaN and infinity fail these comparisons, so the bound below is tested just for zeros and
        // moderate magnitudes.
        moderate = moderate && (a == 0 || (a >= 1e-3 && a <= 1e4));
    }
    if (!moderate) return;
    // Coherence cannot exceed 1 mathematically; 1e-9 leaves room for rounding. A channel without
    // power gives NaN.
    for (double v : {e.delta, e.theta, e.alpha, e.beta, e.gamma})
        require(std::isnan(v) || v <= 1 + 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t selector = in.byte();
    const uint8_t param = in.byte();
    const int extra = in.u16() % kMaxExtra;
    // Braced initialisers run left to right, so first is read before second. Both must be read
    // before a Curve takes what remains.
    const Params p{in.raw_double(), in.raw_double()};

    switch (selector % 9) {
        case 0: {
            Curve c(in, 1 + extra);
            statistics(c);
            break;
        }
        case 1: {
            Curve c(in, 1 + extra);
            focus(c, param);
            break;
        }
        case 2: {
            // Odd param selects smooth_array, which advances its output from length 27 on; even
            // param allows an empty curve.
            Curve c(in, (param & 1 ? 27 : 0) + extra);
            smoothing(c, p, param);
            break;
        }
        case 3: {
            Curve c(in, extra);
            line_fit(c, param);
            break;
        }
        case 4: {
            Curve c(in, ALG_RADAR_MIN_LEN + extra);
            radar(c);
            break;
        }
        case 5: {
            Curve c(in, extra);
            mindfulness(c);
            break;
        }
        case 6: {
            Curve c(in, ALG_TBR_BASELINE + extra);
            ratio_curve(c, p);
            break;
        }
        case 7: {
            Curve c(in, 1 + extra % 64);
            single_values(c);
            break;
        }
        default: {
            // Gives 512..1535 values, so len in coherence spans 0..1023 and covers both
            // overlapping and separate channels.
            Curve c(in, 512 + extra % 1024);
            coherence(c);
            break;
        }
    }
    return 0;
}
