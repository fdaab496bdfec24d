// The outlier clean-up with its outcome, for the reports that promise
// something of their own when it cannot run.
#ifndef ALG_REPORTS_ROBUST_STATS_H
#define ALG_REPORTS_ROBUST_STATS_H

namespace alg {

// outlier_pro(indata, len) into *med; false when one of its allocations was
// refused (nothing replaced).
bool clean_outliers(double *indata, int len, double *med);

}  // namespace alg

#endif
