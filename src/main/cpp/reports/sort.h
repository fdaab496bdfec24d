// Sorting and medians shared by the report functions and the sleep detector.
//
// The reference order is the descending exchange sort: for pass i = 0..len-2,
// walk j = 0..len-2-i and swap neighbours when a[j] < a[j+1]. Without NaN that
// is a stable descending sort (equal values such as -0.0 and 0.0 keep their
// order), so a stable O(n log n) sort gives the same array; with a NaN present
// the literal sort runs.
#ifndef ALG_REPORTS_SORT_H
#define ALG_REPORTS_SORT_H

namespace alg {

// The literal quadratic exchange sort, largest first (the reference).
void exchange_sort_desc(double *a, int len);

// Same result as exchange_sort_desc, in O(n log n) when no value is NaN.
void sort_desc(double *a, int len);

// Median of len values (copy sorted with sort_desc; even len: mean of the two
// middle values times 0.5). len <= 0 or a refused allocation: NaN, nothing read.
double median_of(const double *in, int len);

// The same median, computed on the literal exchange sort (test and benchmark oracle).
double median_literal(const double *in, int len);

}  // namespace alg

#endif
