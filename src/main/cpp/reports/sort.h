// Sorting and medians shared by the report functions and the sleep detector.
//
// The reference order is the descending exchange sort: for pass i = 0..len-2,
// walk j = 0..len-2-i and swap neighbours when a[j] < a[j+1]. Two facts make a
// fast form with the same result:
//  - a comparison with NaN is false, so a NaN is never swapped: every NaN stays
//    where it is, and no value crosses it;
//  - each stretch between NaNs is still swept by enough passes to be fully
//    sorted, and swapping only on "smaller" keeps equal values (-0.0 and 0.0
//    among them) in their order: a stable descending sort of each stretch.
#ifndef ALG_REPORTS_SORT_H
#define ALG_REPORTS_SORT_H

namespace alg {

// An in-place descending sort: sort_desc, or exchange_sort_desc as the oracle.
using SortFn = void (*)(double *a, int len);

// The literal quadratic exchange sort, largest first (the reference).
void exchange_sort_desc(double *a, int len);

// Same result as exchange_sort_desc, bit for bit, in O(n log n).
void sort_desc(double *a, int len);

// The middle of len >= 1 values sorted largest first: element (len-1)/2 for odd
// len, (element len/2-1 + element len/2) * 0.5 for even len.
double middle_of_sorted(const double *sorted, int len);

// Median of len values on a sorted heap copy (the input is not changed).
// len <= 0 or a refused allocation: NaN, nothing read.
double median_using(const double *in, int len, SortFn sort);

// median_using with sort_desc (the median of the library).
double median_of(const double *in, int len);

// The same median, computed on the literal exchange sort (test and benchmark oracle).
double median_literal(const double *in, int len);

}  // namespace alg

#endif
