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
    if (len < 2) return;
    if (std::any_of(a, a + len, [](double v) { return std::isnan(v); })) {
        exchange_sort_desc(a, len);
        return;
    }
    std::stable_sort(a, a + len, std::greater<double>());
}

namespace {

double median_with(const double *in, int len, void (*sort)(double *, int)) {
    if (len <= 0) return std::numeric_limits<double>::quiet_NaN();
    double *copy = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(len)));
    if (!copy) return std::numeric_limits<double>::quiet_NaN();
    std::memcpy(copy, in, sizeof(double) * static_cast<size_t>(len));
    sort(copy, len);
    double m = (len % 2 == 1) ? copy[(len - 1) / 2] : (copy[len / 2 - 1] + copy[len / 2]) * 0.5;
    std::free(copy);
    return m;
}

}  // namespace

double median_of(const double *in, int len) { return median_with(in, len, sort_desc); }

double median_literal(const double *in, int len) {
    return median_with(in, len, exchange_sort_desc);
}

}  // namespace alg
