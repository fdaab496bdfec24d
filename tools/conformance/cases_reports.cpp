// Recording reports: every report function on every curve of curves.h, the
// single-value mappings over a sweep, and the small solvers.
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "curves.h"
#include "suite.h"

namespace conformance {
namespace {

using Values = std::vector<double>;

// Runs body(label, curve) for every wanted curve, as one case each.
template <typename Body>
void each_curve(Recorder &r, uint64_t seed, Body body) {
    // Curves come in a fixed order, kind by kind and shortest first, because cases are compared by
    // position. The body gets a mutable reference to a fresh curve, so a report that works in
    // place can't disturb the next case.
    for (Curve kind : kCurves)
        for (int n : kCurveLengths) {
            // The skip comes before begin(), so an unwanted curve leaves no empty case behind.
            if (!curve_wanted(kind, n)) continue;
            r.begin(curve_label(kind, n));
            Values x = make_curve(kind, n, seed);
            body(x, n);
        }
}

// Room for n values (at least one, so that data() is never null).
Values room(int n, double fill = 0.0) { return Values(static_cast<size_t>(n > 0 ? n : 1), fill); }

// Reports that change their input record the array after the call, next to the returned value, so
// both effects are compared. Each entry has its own seed, which gives it noise of its own.
void robust_stats(Recorder &r) {
    r.entry("median");
    each_curve(r, 1, [&](Values &x, int n) { r.put("median", median(x.data(), n)); });
    r.entry("outlier_pro");
    each_curve(r, 2, [&](Values &x, int n) {
        r.put("median", outlier_pro(x.data(), n));
        r.put_all("cleaned", x.data(), n);
    });
    r.entry("rader_sort");
    each_curve(r, 3, [&](Values &x, int n) {
        rader_sort(x.data(), n);
        r.put_all("sorted", x.data(), n);
    });
    r.entry("cal_mean.rader_cal_std");
    each_curve(r, 4, [&](Values &x, int n) {
        r.put("mean", cal_mean(x.data(), n));
        r.put("std", rader_cal_std(x.data(), n));
    });
}

// Types 0 to 4 use seeds 10 to 14. Every output starts from a marker (-7.5 or -1), so one that a
// type leaves alone is recorded as a known value and not as whatever was in memory.
void focus(Recorder &r) {
    for (int type : {0, 1, 2, 3, 4}) {
        r.entry("focus_score_calculate.type" + std::to_string(type));
        each_curve(r, 10 + static_cast<uint64_t>(type), [&](Values &x, int n) {
            Values score = room(n, -7.5);  // kept by a type that computes nothing
            double mean = -1, max = -1;
            int rank = -1;
            const focusStruct f =
                focus_score_calculate(x.data(), n, score.data(), &mean, &max, &rank, type);
            // The returned struct and the pointer outputs are recorded separately, so a change in
            // just one of them shows.
            r.put("result.mean", f.mean);
            r.put("result.max", f.max);
            r.put("result.rank", f.rank);
            r.put("mean", mean);
            r.put("max", max);
            r.put("rank", rank);
            r.put_all("score", score.data(), n);
        });
    }
    using Map = void (*)(const double *, int, double *);
    // The three mappings share one signature, so one loop serves them. All use seed 20 and so see
    // identical curves.
    const std::pair<const char *, Map> maps[] = {{"map100_attention", map100_attention},
                                                 {"map100_stress", map100_stress},
                                                 {"map100_fatig", map100_fatig}};
    for (const auto &m : maps) {
        r.entry(m.first);
        each_curve(r, 20, [&](Values &x, int n) {
            // For n = 0 the buffer still has one element, but put_all is given 0 as its count and
            // that element stays out of the record.
            Values out = room(n);
            m.second(x.data(), n, out.data());
            r.put_all("out", out.data(), n);
        });
    }
    r.entry("index_smooth.index_report");
    each_curve(r, 21, [&](Values &x, int n) {
        // index_report reads the array that index_smooth has just rewritten, so a change in the
        // smoothing can also move the mean and max below.
        index_smooth(x.data(), n);
        r.put_all("smoothed", x.data(), n);
        double mean = -1, max = -1;
        index_report(x.data(), n, &mean, &max);
        r.put("mean", mean);
        r.put("max", max);
    });
}

// -3 .. 3 in steps of 1/16, and the special values.
Values sweep() {
    Values v;
    // A multiple of 1/16 is exact in binary, so no rounding builds up: i = -48 gives -3 and i = 48
    // gives 3, 97 values in all.
    for (int i = -48; i <= 48; ++i) v.push_back(i * 0.0625);
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero is listed because i = 0 above yields +0.0. 0x1p-1074 is the smallest positive
    // double, a subnormal.
    for (double s : {-0.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300,
                     0x1p-1074, 2.3, 0.35, 0.999999999999})
        v.push_back(s);
    return v;
}

void mappings(Recorder &r) {
    const Values s = sweep();
    r.entry("mapStress.mapFocus.mapFatig");
    r.begin("sweep");
    // The three results for one x are stored side by side, so the 107 inputs make 321 values in a
    // single case.
    for (double x : s) {
        r.put("mapStress", mapStress(x));
        r.put("mapFocus", mapFocus(x));
        r.put("mapFatig", mapFatig(x));
    }
    r.entry("user_rank");
    r.begin("sweep");
    for (double x : s) r.put("rank", user_rank(x));
    r.entry("getEquation");
    r.begin("lines");
    // The last line has equal x values (0.5 and 0.5) but different y values, so it has no finite
    // slope. The inputs -1 and 7 also reach beyond the ends of most or all of the lines.
    const double xs[][2] = {{0, 1}, {1, 3}, {-2, 2}, {0.5, 0.5}};
    const double ys[][2] = {{0, 100}, {40, 60}, {100, 0}, {1, 2}};
    for (int k = 0; k < 4; ++k)
        for (double x : {-1.0, 0.0, 0.3, 1.0, 2.5, 7.0})
            r.put("value", getEquation(xs[k], ys[k], x));
}

// smooth_array's input is recorded after the call as well as its output, so changes it makes to
// the source are compared too.
void smoothing(Recorder &r) {
    r.entry("smooth_array");
    each_curve(r, 30, [&](Values &x, int n) {
        Values out = room(n);
        smooth_array(x.data(), n, out.data());
        r.put_all("output", out.data(), n);
        r.put_all("cleaned", x.data(), n);
    });
    r.entry("smooth_pro");
    each_curve(r, 31, [&](Values &x, int n) {
        Values out = room(n);
        smooth_pro(x.data(), n, out.data());
        r.put_all("output", out.data(), n);
    });
    r.entry("quantization_algorithm");
    each_curve(r, 32, [&](Values &x, int n) {
        Values out = room(n);
        quantization_algorithm(x.data(), n, 0.75, 0.25, out.data());
        r.put_all("output", out.data(), n);
    });
    r.entry("filter");
    r.begin("orders");
    const double a[] = {1.0, -0.5, 0.25, -0.125}, b[] = {0.25, 0.5, 0.25, 0.125};
    const Values x = make_curve(Curve::kScore, 64, 33);
    for (int ord : {0, 1, 2, 3}) {
        double y[64];
        // y has no initial values, so the call must write y[0] through y[63]. The 63 passed is the
        // last index of the 64 samples.
        filter(ord, a, b, 63, x.data(), y);
        r.put_all("order" + std::to_string(ord), y, 64);
    }
}

void fitting(Recorder &r) {
    r.entry("polyfit");
    each_curve(r, 40, [&](Values &y, int n) {
        Values x = room(n);
        // Abscissas 0, 0.5, 1.0 and so on are exact, so differences come from the fit and not from
        // its grid.
        for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.5 * i;
        for (int order = 0; order <= 3; ++order) {
            // coeffs starts uninitialised and order + 1 elements are recorded, so the digests are
            // reproducible only if polyfit writes all of them, even for the empty curve.
            double coeffs[4];
            polyfit(n, x.data(), y.data(), order, coeffs);
            r.put_all("order" + std::to_string(order), coeffs, order + 1);
        }
    });
    r.entry("gauss_solve");
    Gen gen(41);
    for (int n : {1, 2, 3, 4, 6}) {
        r.begin("n" + std::to_string(n));
        double A[36], b[6], x[6];
        // In a flat n by n array the diagonal sits at multiples of n + 1, for n = 3 at 0, 4 and 8.
        // Random terms lie in [-8, 8), so adding 10 keeps the diagonal between 2 and 18, away from
        // zero. One generator runs through all sizes, so reordering them changes every later
        // system.
        for (int i = 0; i < n * n; ++i) A[i] = gen.unit() * 8.0 + (i % (n + 1) == 0 ? 10.0 : 0.0);
        for (int i = 0; i < n; ++i) b[i] = gen.unit() * 100.0;
        gauss_solve(n, A, x, b);
        r.put_all("x", x, n);
    }
    r.begin("singular");
    // The second row is twice the first, and so is its right-hand side, so the matrix is exactly
    // singular and the system has no unique solution.
    double A[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1}, b[3] = {1, 2, 3}, x[3];
    gauss_solve(3, A, x, b);
    r.put_all("x", x, 3);
}

void radar_and_mindfulness(Recorder &r) {
    r.entry("rader_map");
    each_curve(r, 50, [&](Values &x, int n) {
        int raders[5] = {-1, -1, -1, -1, -1};
        rader_map(x.data(), n, raders);
        r.put_all("raders", raders, 5);
        r.put_all("cleaned", x.data(), n);
    });
    r.entry("mindfulness");
    each_curve(r, 51, [&](Values &x, int n) {
        // The separate measures are recorded before the combined struct, so a difference report
        // names the earliest of them that moved.
        r.put("getMean", getMean(x.data(), n));
        r.put("getMax", getMax(x.data(), n));
        r.put("getPotential", getPotential(x.data(), n));
        r.put("getPercent", getPercent(x.data(), n));
        r.put("getScore", getScore(x.data(), n));
        r.put("getStability", getStability(x.data(), n));
        const mindfulnessScore m = getMindfulnessScore(x.data(), n);
        r.put("stability", m.stability);
        r.put("potential", m.potential);
        r.put("percent", m.percent);
        r.put("score", m.score);
    });
}

}  // namespace

// family() must come first, since entry() appends to the latest family. The order of the calls is
// part of the result: entries are matched by position, and moving one counts as a difference.
void reports_family(Recorder &r) {
    r.family("reports");
    robust_stats(r);
    focus(r);
    mappings(r);
    smoothing(r);
    fitting(r);
    radar_and_mindfulness(r);
}

}  // namespace conformance
