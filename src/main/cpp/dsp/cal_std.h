// Mean and deviation of two series at once.
#ifndef ALG_DSP_CAL_STD_H
#define ALG_DSP_CAL_STD_H

namespace alg {

// cal_std of x0 into r0 and of x1 into r1 (len values each), the two series
// side by side as vector lanes: the same bits as two calls.
void cal_std_pair(const double *x0, const double *x1, int len, double *r0, double *r1);

}  // namespace alg

#endif
