// The five radar scores on curves whose statistics are known in closed form.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;
using Scores = std::array<int, 5>;

Scores radar(Curve dat) {
    Scores s;
    s.fill(-1);
    rader_map(dat.data(), static_cast<int>(dat.size()), s.data());
    return s;
}

Curve alternating(int len, double even, double odd) {
    Curve c(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) c[static_cast<size_t>(i)] = (i % 2 == 0) ? even : odd;
    return c;
}

Curve ramp(int len) {
    Curve c(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) c[static_cast<size_t>(i)] = i;
    return c;
}

// k^2 for k = (i - 59) mod 57: the 57 samples from index 59 are 0, 1, 4, .., 3136.
Curve squares57(int len) {
    Curve c(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) {
        const int k = ((i - 59) % 57 + 57) % 57;
        c[static_cast<size_t>(i)] = k * k;
    }
    return c;
}

// With 179 samples the part after index 59 is the baseline itself: rate 1, stability 76.
// Alternating 1 and 3 (baseline mean 2, deviation s = (120/119)^0.5): the
// mapped samples are 60 + 10/s = 69.96 for a 1 and 60 - 10/s for a 3.
//  - starting with 3 at index 59: slope -60/143990 per sample, trend 71.9;
//    the 47 trimmed values are 24 threes and 23 ones: median 3, mean 95/47,
//    level 2.005, so all 85 ones from index 10 count: duration 2 x 50.3% -> 100.
//  - starting with 1 at index 59: slope +60/143990, trend 50.3; median 1,
//    level 0.984 below every sample: duration 0.
// A ramp 0..178: slope 1 gives the floor 30; the trimmed values 64..110 give
// the level 87 - (188)^0.5 / 2, so samples 10..80 count: 71/169 -> 84;
// baseline mean 118.5, deviation 1210^0.5: best at 0 maps to 94.07, mean 68.48.
// A ramp 0..180: 122 values after index 59, rate (122 x 123 / (120 x 121))^0.5
// = 1.0166, stability 74.67 rounds to 75; samples 10..80 count: 2 x 71/171 ->
// 83; mapped mean 68.19.
// The squares: the 47 trimmed values are k^2 for k = 5..51, median 784 and
// mean 968 (exact), deviation 785.62: level 876 - 392.81 = 483.19, so the
// samples with k <= 21 count, 64 of 169: 2 x 37.9% -> 76. Best 70.44 and
// mean 59.59 from an independent computation.
TEST(RaderMap, ClosedFormCurves) {
    struct Case {
        const char *what;
        Curve dat;
        Scores expected;
    };
    const std::vector<Case> cases = {
        {"alternating, baseline starts with 3", alternating(179, 1, 3), {76, 100, 72, 70, 60}},
        {"alternating, baseline starts with 1", alternating(179, 3, 1), {76, 0, 50, 70, 60}},
        {"ramp", ramp(179), {76, 84, 30, 94, 68}},
        {"ramp past the baseline", ramp(181), {75, 83, 30, 94, 68}},
        {"squares, level from the trimmed median and mean", squares57(179), {76, 76, 30, 70, 60}},
        {"constant: zero deviations", Curve(300, 2.0), {0, 100, 61, 0, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(radar(c.dat), c.expected) << c.what;
}

TEST(RaderMap, CleansTheCurveInPlace) {
    Curve dat = alternating(200, 1, 3);
    dat[150] = 500;
    rader_map(dat.data(), 200, Scores().data());
    EXPECT_EQ(dat[150], 3.0) << "replaced by the median of the curve";
}

TEST(RaderMap, ShortCurvesGiveZerosAndStayUnchanged) {
    Curve dat = ramp(178);
    dat[5] = 1e6;
    const Curve before = dat;
    EXPECT_EQ(radar(dat), (Scores{0, 0, 0, 0, 0}));
    Scores s;
    rader_map(dat.data(), 178, s.data());
    EXPECT_EQ(dat, before);
}

}  // namespace
