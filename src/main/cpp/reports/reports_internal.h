// The report functions whose work includes sorting, with the sort as a
// parameter: the exported functions pass alg::sort_desc; the tests and the
// benchmark pass alg::exchange_sort_desc to get the literal form of the same call.
#ifndef ALG_REPORTS_INTERNAL_H
#define ALG_REPORTS_INTERNAL_H

#include "alg_algorithm.h"
#include "reports/sort.h"

namespace alg {

double outlier_pro_using(double *indata, int len, SortFn sort);

focusStruct focus_score_using(const double *feat, int len, double *score, double *mean, double *max,
                              int *rank, int type, SortFn sort);

void smooth_array_using(double *array, int length, double *output, SortFn sort);

void rader_map_using(double *dat, int len, int *raders, SortFn sort);

}  // namespace alg

#endif
