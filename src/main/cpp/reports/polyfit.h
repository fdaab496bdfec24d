// The least-squares fit with its outcome, for the reports that promise
// something of their own when it cannot run.
#ifndef ALG_REPORTS_POLYFIT_H
#define ALG_REPORTS_POLYFIT_H

namespace alg {

// polyfit(n, x, y, poly_n, a) for poly_n >= 0; false when its allocation was
// refused (the coefficients are then NaN).
bool fit_polynomial(int n, const double *x, const double *y, int poly_n, double *a);

}  // namespace alg

#endif
