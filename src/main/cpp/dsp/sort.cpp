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

// Moves the values of w[lo..hi) for which keep(x) holds to the front of the
// range, without a branch on the values; returns where the others start.
template <typename Keep>
int partition_front(double *w, int lo, int hi, Keep keep) {
    int store = lo;
    for (int i = lo; i < hi; ++i) {
        const double x = w[i];
        w[i] = w[store];
        w[store] = x;
        store += keep(x) ? 1 : 0;
    }
    return store;
}

double median_of_three(double a, double b, double c) {
    if (a < b) std::swap(a, b);
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
    return b;
}

// The value of rank k in the descending order of w[0..len) without NaN, by
// three-way quickselect; afterwards every value before k is at least that
// value. After many rounds the rest is left to std::nth_element, which bounds
// the time on any input.
double select_desc(double *w, int len, int k) {
    int lo = 0, hi = len;
    for (int round = 0; round < 64; ++round) {
        const double p = median_of_three(w[lo], w[lo + (hi - lo) / 2], w[hi - 1]);
        const int greater_end = partition_front(w, lo, hi, [p](double x) { return x > p; });
        if (k < greater_end) {
            hi = greater_end;
            continue;
        }
        const int equal_end = partition_front(w, greater_end, hi, [p](double x) { return x == p; });
        if (k < equal_end) return p;
        lo = equal_end;
    }
    std::nth_element(w + lo, w + k, w + hi, std::greater<double>());
    return w[k];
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
    const double selected = select_desc(work, len, lo);
    const double lo_value = z.holds(lo) ? lo_zero : selected;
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
