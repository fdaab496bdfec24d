// Literal forms of the library's sorts and medians, as test and benchmark
// oracles: the quadratic descending exchange sort and the medians and outlier
// clean-up taken on it, step by step.
#ifndef ALG_TEST_EXCHANGE_SORT_H
#define ALG_TEST_EXCHANGE_SORT_H

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace oracle {

// For pass i = 0..len-2, walk j = 0..len-2-i and swap neighbours when a[j] < a[j+1].
inline void exchange_sort_desc(double *a, int len) {
    for (int i = 0; i < len - 1; ++i)
        for (int j = 0; j < len - 1 - i; ++j)
            if (a[j] < a[j + 1]) std::swap(a[j], a[j + 1]);
}

// The middle of the exchange-sorted copy: element (len-1)/2 for odd len, the
// mean (a + b) * 0.5 of elements len/2-1 and len/2 for even len. len <= 0: NaN.
inline double median(const double *in, int len) {
    if (len <= 0) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> s(in, in + len);
    exchange_sort_desc(s.data(), len);
    if (len % 2 == 1) return s[static_cast<size_t>((len - 1) / 2)];
    return (s[static_cast<size_t>(len / 2 - 1)] + s[static_cast<size_t>(len / 2)]) * 0.5;
}

// The outlier clean-up: values more than 3 * 1.482602 median absolute
// deviations from the median become the median (none when the deviation
// median is below 0.0001). Returns the median.
inline double outlier_pro(double *in, int len) {
    const double med = median(in, len);
    if (len <= 0) return med;
    std::vector<double> dev(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) dev[static_cast<size_t>(i)] = std::fabs(in[i] - med);
    const double mad = median(dev.data(), len);
    if (mad < 0.0001) return med;
    const double c = mad * 1.482602 * 3;
    for (int i = 0; i < len; ++i)
        if (std::fabs(in[i] - med) > c) in[i] = med;
    return med;
}

}  // namespace oracle

#endif
