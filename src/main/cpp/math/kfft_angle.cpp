// cos and sin of the transform's angle, from a table made with MPFR.
#include "math/cr_math.h"

namespace alg::math {
namespace {
#include "math/kfft_angle_table.inc"
constexpr int kMaxK = sizeof kKfftAngle / sizeof kKfftAngle[0];
}  // namespace

void kfft_angle(int k, double *cos_theta, double *sin_theta) {
    if (k < 1 || k > kMaxK) {
        *cos_theta = 1.0;
        *sin_theta = 0.0;
        return;
    }
    *cos_theta = kKfftAngle[k - 1][0];
    *sin_theta = kKfftAngle[k - 1][1];
}

}  // namespace alg::math
