// Sorting and medians shared by the report functions and the sleep detector.
//
// The order they reproduce is the descending exchange sort: for pass
// i = 0..len-2, walk j = 0..len-2-i and swap neighbours when a[j] < a[j+1].
// Two facts give faster forms with the same result:
//  - a comparison with NaN is false, so a NaN is never swapped: every NaN stays
//    where it is, and no value crosses it;
//  - each stretch between NaNs is still swept by enough passes to be fully
//    sorted, and swapping only on "smaller" keeps equal values (-0.0 and 0.0
//    among them) in their order: a stable descending sort of each stretch.
// Without NaN, the value at a rank of that order is the value a selection
// finds there, except that among the zeros the sign follows the input order.
#ifndef ALG_DSP_SORT_H
#define ALG_DSP_SORT_H

namespace alg {

// The exchange sort's result, bit for bit, in O(n log n).
void sort_desc(double *a, int len);

// The middle of len >= 1 values sorted largest first: element (len-1)/2 for odd
// len, (element len/2-1 + element len/2) * 0.5 for even len.
double middle_of_sorted(const double *sorted, int len);

// The middle of in's len >= 1 values in the exchange sort's order, found by
// selection in work (len values, overwritten; work may be in itself).
double median_in(const double *in, int len, double *work);

// median_in on a heap copy (the input is not changed). len <= 0 or a refused
// allocation: NaN, nothing read.
double median_of(const double *in, int len);

}  // namespace alg

#endif
