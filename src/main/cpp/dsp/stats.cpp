// Mean and sample standard deviation, shared by the real-time correlation,
// the reports and the sleep detector.
#include <cmath>

#include "alg_algorithm.h"

extern "C" void cal_std(const double *data, int len, double *result) {
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += data[i];
    const double mean = sum / len;
    double var = 0.0;
    for (int i = 0; i < len; ++i) var += (data[i] - mean) * (data[i] - mean);
    var = var / (len - 1);
    result[0] = mean;
    result[1] = std::pow(var, 0.5);  // pow, not sqrt: the two differ in the last bit
}
