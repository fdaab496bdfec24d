// The theta/beta ratio analysis: both curve analyses and their parts, on the
// curves of curves.h (missing-value marks, NaN and signed zeros included).
#include <cstdlib>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "curves.h"
#include "suite.h"

namespace conformance {
namespace {

// Every analysis reads at least the first 120 values (the baseline).
std::vector<double> at_least_120(std::vector<double> x) {
    // Only the buffer grows; callers go on passing the original n, so a curve of 0 or 119 values
    // is analysed under its own length with 0.5 behind it.
    if (x.size() < 120) x.resize(120, 0.5);
    return x;
}

// newtbrs and indexs hold one value per input value, n in all, while birds and didis are as long
// as bn and dn say. A null array is skipped, so its presence also shows in the digest.
void put_result(Recorder &r, const struct_result &s, int n) {
    r.put("index", s.index);
    r.put("tbrhasnull", s.tbrhasnull);
    r.put("nulllength", s.nulllength);
    r.put_all("sections", s.sections, 4);
    r.put("max", s.max);
    r.put("min", s.min);
    r.put("bn", s.bn);
    r.put("dn", s.dn);
    r.put("baseHigh", s.baseHigh);
    r.put("baseLow", s.baseLow);
    if (s.newtbrs) r.put_all("newtbrs", s.newtbrs, n);
    if (s.indexs) r.put_all("indexs", s.indexs, n);
    if (s.birds) r.put_all("birds", s.birds, s.bn);
    if (s.didis) r.put_all("didis", s.didis, s.dn);
}

// 119, 120 and 121 straddle the length of the baseline.
const int kRatioLengths[] = {0, 119, 120, 121, 300, 2000, 20000};

template <typename Body>
void each_ratio_curve(Recorder &r, uint64_t seed, Body body) {
    for (Curve kind : {Curve::kRatio, Curve::kSpecial, Curve::kBits})
        for (int n : kRatioLengths) {
            // The check comes before begin, so a skipped combination leaves no empty case in the
            // record.
            if (!curve_wanted(kind, n)) continue;
            r.begin(curve_label(kind, n));
            body(make_curve(kind, n, seed), n);
        }
}

void double_analysis(Recorder &r) {
    r.entry("calculate_tbr");
    each_ratio_curve(r, 60, [&](const std::vector<double> &x, int n) {
        const struct_result s = calculate_tbr(x.data(), n);
        put_result(r, s, n);
        // The four arrays belong to the caller and are freed only after put_result has read them;
        // free accepts the null ones.
        std::free(s.newtbrs);
        std::free(s.indexs);
        std::free(s.birds);
        std::free(s.didis);
    });
    r.entry("cur_smooth.curve_characters.cal_report");
    each_ratio_curve(r, 61, [&](const std::vector<double> &curve, int n) {
        std::vector<double> x = at_least_120(curve);
        int report[5];
        // cal_report must see the curve before cur_smooth overwrites it in place. curve_characters
        // further down then works on the smoothed values.
        cal_report(x.data(), n, report);
        r.put_all("report", report, 5);
        cur_smooth(x.data(), n);
        // The whole buffer is recorded rather than n values, so a write into the padding would
        // show as a difference.
        r.put_all("smoothed", x.data(), static_cast<int>(x.size()));
        struct_result s = {};
        // The vectors own this storage, one entry per curve value, so nothing is freed here,
        // unlike after calculate_tbr.
        std::vector<int> birds(x.size()), didis(x.size());
        s.birds = birds.data();
        s.didis = didis.data();
        curve_characters(x.data(), n, nullptr, &s);
        s.newtbrs = nullptr;
        s.indexs = nullptr;
        put_result(r, s, n);
    });
}

void float_analysis(Recorder &r) {
    r.entry("tbr_output_wave");
    for (Curve kind : {Curve::kRatio, Curve::kSpecial, Curve::kBits})
        for (int n : {0, 1, 3, 4, 5, 300, 2000, 20000}) {
            if (!curve_wanted(kind, n)) continue;
            r.begin(curve_label(kind, n));
            const std::vector<double> x = make_curve(kind, n, 62);
            // The extra element keeps data() usable as a real buffer when n is 0.
            std::vector<float> f(x.size() + 1);
            // 1000 marks a missing value in the double curves; it is swapped for 9.8f here, and
            // everything else is only narrowed to float.
            for (size_t i = 0; i < x.size(); ++i)
                f[i] = x[i] == 1000.0 ? 9.8f : static_cast<float>(x[i]);
            const tbr_output_t w = tbr_output_wave(f.data(), n, 0.625f, 0.375f);
            r.put("error_flag", w.error_flag);
            r.put("have_null_flag", w.have_null_flag);
            r.put("null_num", w.null_num);
            r.put_all("sections_num", w.sections_num, 3);
            r.put("max_tbr", w.max_tbr);
            r.put("min_tbr", w.min_tbr);
            r.put("newtbrs_len", w.newtbrs_len);
            r.put("didis_len", w.didis_len);
            r.put("birds_len", w.birds_len);
            // The arrays are read before freePoint. That call takes no pointer, so it works on
            // state the library keeps, and each tbr_output_wave is paired with one freePoint
            // before the next.
            if (w.newtbrs_point) r.put_all("newtbrs", w.newtbrs_point, w.newtbrs_len);
            if (w.didis_point) r.put_all("didis", w.didis_point, w.didis_len);
            if (w.birds_point) r.put_all("birds", w.birds_point, w.birds_len);
            freePoint();
        }
    r.begin("negative_length");
    const tbr_output_t w = tbr_output_wave(nullptr, -1, 0.625f, 0.375f);
    r.put("error_flag", w.error_flag);
    freePoint();

    r.entry("lowestToSort");
    for (Curve kind : {Curve::kRatio, Curve::kSpecial})
        for (int n : {0, 1, 2, 5, 300, 2000}) {
            r.begin(curve_label(kind, n));
            const std::vector<double> x = make_curve(kind, n, 63);
            // Here 1000 is not swapped: for the sort it is just a large number.
            std::vector<float> f(x.size() + 1);
            for (size_t i = 0; i < x.size(); ++i) f[i] = static_cast<float>(x[i]);
            lowestToSort(f.data(), n);
            r.put_all("sorted", f.data(), n);
        }
}

}  // namespace

void ratio_family(Recorder &r) {
    r.family("ratio");
    double_analysis(r);
    float_analysis(r);
}

}  // namespace conformance
