#include "dsp/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "alg_alloc.h"

namespace alg {
namespace {

// Where the zeros sit in the descending order of values without NaN: after
// every positive value, in the order of the input.
struct Zeros {
    int positives = 0;  // values > 0, which precede the zeros
    int count = 0;      // values equal to 0 (either sign)
    bool holds(int rank) const { return rank >= positives && rank < positives + count; }
};

// The zero of in at rank (see Zeros::holds): the (rank - positives)-th zero of the input.
double zero_at(const double *in, int len, const Zeros &z, int rank) {
    int wanted = rank - z.positives;
    for (int i = 0; i < len; ++i)
        if (in[i] == 0 && wanted-- == 0) return in[i];
    return 0.0;  // not reached: holds(rank) promises the zero
}

}  // namespace

void sort_desc(double *a, int len) {
    // NaNs stay in place; each stretch between them is sorted on its own.
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        if (i < len && !std::isnan(a[i])) continue;
        if (i - start > 1) std::stable_sort(a + start, a + i, std::greater<double>());
        start = i + 1;
    }
}

double middle_of_sorted(const double *sorted, int len) {
    if (len % 2 == 1) return sorted[(len - 1) / 2];
    return (sorted[len / 2 - 1] + sorted[len / 2]) * 0.5;
}

double median_in(const double *in, int len, double *work) {
    const auto bytes = sizeof(double) * static_cast<std::size_t>(len);
    Zeros z;
    for (int i = 0; i < len; ++i) {
        if (std::isnan(in[i])) {
            // NaNs split the order into stretches: take the sorted form.
            if (work != in) std::memcpy(work, in, bytes);
            sort_desc(work, len);
            return middle_of_sorted(work, len);
        }
        if (in[i] > 0) ++z.positives;
        if (in[i] == 0) ++z.count;
    }
    // The ranks the middle is made of, largest first: hi <= lo.
    const int lo = len / 2, hi = len % 2 == 1 ? lo : lo - 1;
    // Zeros are looked up in the input before the selection reorders it.
    const double lo_zero = z.holds(lo) ? zero_at(in, len, z, lo) : 0.0;
    const double hi_zero = z.holds(hi) ? zero_at(in, len, z, hi) : 0.0;
    if (work != in) std::memcpy(work, in, bytes);
    std::nth_element(work, work + lo, work + len, std::greater<double>());
    const double lo_value = z.holds(lo) ? lo_zero : work[lo];
    if (hi == lo) return lo_value;
    // The next larger rank: the smallest of those selected ahead of lo.
    const double hi_value = z.holds(hi) ? hi_zero : *std::min_element(work, work + lo);
    return (hi_value + lo_value) * 0.5;
}

double median_of(const double *in, int len) {
    if (len <= 0) return std::numeric_limits<double>::quiet_NaN();
    double *work = alloc_array<double>(len);
    if (!work) return std::numeric_limits<double>::quiet_NaN();
    const double m = median_in(in, len, work);
    std::free(work);
    return m;
}

}  // namespace alg
