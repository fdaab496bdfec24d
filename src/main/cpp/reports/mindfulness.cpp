// Stability, potential, percentage above threshold and score of a mindfulness curve.
#include <cstddef>
#include <type_traits>

#include "alg_algorithm.h"
#include "alg_numeric.h"

// Fields in the order of the C header (callers read the record by it).
static_assert(std::is_standard_layout<mindfulnessScore>::value, "plain record");
static_assert(offsetof(mindfulnessScore, stability) == 0 &&
                  offsetof(mindfulnessScore, stability) < offsetof(mindfulnessScore, potential) &&
                  offsetof(mindfulnessScore, potential) < offsetof(mindfulnessScore, percent) &&
                  offsetof(mindfulnessScore, percent) < offsetof(mindfulnessScore, score),
              "mindfulnessScore field order");

namespace {

// A sample counts as valid strictly above this level (NaN never does).
constexpr double kValidLevel = 0.38;

bool is_valid(double v) { return v > kValidLevel; }

// Running total kept in single precision: each value is added in double
// precision and the sum rounded back to float.
void add_single(float &total, double v) { total = static_cast<float>(total + v); }

int count_valid(const double *array, int length) {
    int count = 0;
    for (int i = 0; i < length; ++i)
        if (is_valid(array[i])) ++count;
    return count;
}

}  // namespace

extern "C" {

double getMean(const double *array, int length) noexcept {
    float total = 0.0f;
    for (int i = 0; i < length; ++i) add_single(total, array[i]);
    return static_cast<double>(total / static_cast<float>(length));
}

double getMax(const double *array, int length) noexcept {
    double top = 0.0;
    for (int i = 0; i < length; ++i)
        if (array[i] > top) top = array[i];
    return top;
}

double getPotential(const double *array, int length) noexcept {
    const double p = (getMax(array, length) - getMean(array, length)) * 100 + 50;
    return p > 100 ? 100 : p;
}

double getPercent(const double *array, int length) noexcept {
    return static_cast<double>(count_valid(array, length)) * 100 / length;
}

int getScore(const double *array, int length) noexcept {
    int count_of_valid = 0;
    float count_of_val = 0.0f;
    for (int i = 0; i < length; ++i) {
        if (!is_valid(array[i])) continue;
        ++count_of_valid;
        add_single(count_of_val, array[i]);
    }
    const double per = static_cast<double>(count_of_valid) * 100 / length;
    const double val =
        count_of_valid > 0 ? static_cast<double>(count_of_val) * 100 / count_of_valid * 0.7 : 0.0;
    return alg::to_int(per * 0.3 + val);
}

int getStability(const double *array, int length) noexcept {
    // pow(-inf, 0.5) is +inf, so a variance of -inf gives the factor -inf.
    const double deviation = rader_cal_std(array, length);
    const double mean = getMean(array, length);
    return alg::to_int((1 - deviation) * mean * 100);
}

mindfulnessScore getMindfulnessScore(const double *array, int length) noexcept {
    mindfulnessScore s;
    s.stability = getStability(array, length);
    s.potential = getPotential(array, length);
    s.percent = getPercent(array, length);
    s.score = getScore(array, length);
    return s;
}

}  // extern "C"
