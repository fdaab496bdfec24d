/*
 * Orders doubles largest first and takes medians from a sorted private copy. Both median entry
 * points share one routine that copies, sorts and reads the middle, so they differ only in the
 * sort function they pass.
 */
#include "reports/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

namespace alg {

void exchange_sort_desc(double *a, int len) {
    for (int i = 0; i < len - 1; ++i)
        for (int j = 0; j < len - 1 - i; ++j)
            if (a[j] < a[j + 1]) std::swap(a[j], a[j + 1]);
}

void sort_desc(double *a, int len) {
    // NaNs stay in place; each stretch between them is sorted on its own.
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        // NaN breaks the strict ordering std::stable_sort requires, so it never reaches the
        // comparator. Passing i == len closes the last stretch: {1, NaN, 2, 3} becomes {1, NaN, 3,
        // 2}.
        if (i < len && !std::isnan(a[i])) continue;
        if (i - start > 1) std::stable_sort(a + start, a + i, std::greater<double>());
        start = i + 1;
    }
}

double middle_of_sorted(const double *sorted, int len) {
    // Five values give element 2; four give the mean of elements 1 and 2.
    if (len % 2 == 1) return sorted[(len - 1) / 2];
    return (sorted[len / 2 - 1] + sorted[len / 2]) * 0.5;
}

double median_using(const double *in, int len, SortFn sort) {
    if (len <= 0) return std::numeric_limits<double>::quiet_NaN();
    double *copy = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(len)));
    if (!copy) return std::numeric_limits<double>::quiet_NaN();
    std::memcpy(copy, in, sizeof(double) * static_cast<size_t>(len));
    sort(copy, len);
    const double m = middle_of_sorted(copy, len);
    std::free(copy);
    return m;
}

double median_of(const double *in, int len) { return median_using(in, len, sort_desc); }

double median_literal(const double *in, int len) {
    return median_using(in, len, exchange_sort_desc);
}

}  // namespace alg
