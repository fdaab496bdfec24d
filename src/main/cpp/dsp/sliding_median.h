// The median of a history that moves one place toward the front per step,
// kept up to date instead of selected again every time it is asked for.
#ifndef ALG_DSP_SLIDING_MEDIAN_H
#define ALG_DSP_SLIDING_MEDIAN_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include "dsp/sort.h"

namespace alg {

// For a history of Len values (Len odd). The history belongs to its owner and
// may be written by anyone between two medians: what the structure last saw is
// compared with it, and anything it cannot account for makes it start again.
// The result is always median_in's, bit for bit.
template <int Len>
class SlidingMedian {
  public:
    // The history has moved one place toward the front (its newest value
    // written or not).
    void shifted() { ++shifts_; }

    // The median of history (Len values); work is room for Len values.
    double median(const double *history, double *work);

  private:
    bool follow(const double *history);
    bool rebuild(const double *history);
    void replace(double old_value, double new_value);

    bool valid_ = false;
    int shifts_ = 0;
    int head_ = 0;        // seen_[head_] is the oldest value seen
    double seen_[Len];    // the history as last seen, as a ring
    double sorted_[Len];  // the same values, largest first
};

// Values of a descending array with the same value compare equal, so any one
// of them may be taken for another: only -0.0 and 0.0 differ in their bits,
// and a median that lands on a zero is looked up by median_in.
template <int Len>
void SlidingMedian<Len>::replace(double old_value, double new_value) {
    double *const s = sorted_;
    const std::greater<double> desc;
    double *const p = std::lower_bound(s, s + Len, old_value, desc);  // *p == old_value
    if (new_value > old_value) {
        double *const q = std::upper_bound(s, p, new_value, desc);
        std::memmove(q + 1, q, sizeof(double) * static_cast<size_t>(p - q));
        *q = new_value;
    } else if (new_value < old_value) {
        double *const q = std::lower_bound(p + 1, s + Len, new_value, desc);
        std::memmove(p, p + 1, sizeof(double) * static_cast<size_t>(q - 1 - p));
        *(q - 1) = new_value;
    } else {
        *p = new_value;
    }
}

// The history is what was seen, moved on by the steps since, with new values
// at its end (none of them NaN): the sorted values follow.
template <int Len>
bool SlidingMedian<Len>::follow(const double *history) {
    const int k = shifts_;
    if (!valid_ || k < 0 || k >= Len) return false;
    // history[0 .. Len-k) against the seen values from the k-th oldest on.
    const int start = (head_ + k) % Len;
    const int first_part = std::min(Len - k, Len - start);
    if (std::memcmp(history, seen_ + start, sizeof(double) * static_cast<size_t>(first_part)) != 0)
        return false;
    if (std::memcmp(history + first_part, seen_,
                    sizeof(double) * static_cast<size_t>(Len - k - first_part)) != 0)
        return false;
    for (int j = Len - k; j < Len; ++j)
        if (std::isnan(history[j])) return false;
    // The k oldest seen values leave, the k newest of history take their slots.
    for (int j = 0; j < k; ++j) {
        double &slot = seen_[(head_ + j) % Len];
        const double entering = history[Len - k + j];
        replace(slot, entering);
        slot = entering;
    }
    head_ = start;
    return true;
}

template <int Len>
bool SlidingMedian<Len>::rebuild(const double *history) {
    valid_ = false;
    for (int j = 0; j < Len; ++j)
        if (std::isnan(history[j])) return false;  // the exchange sort's NaN order decides
    std::memcpy(seen_, history, sizeof seen_);
    std::memcpy(sorted_, history, sizeof sorted_);
    std::sort(sorted_, sorted_ + Len, std::greater<double>());
    head_ = 0;
    valid_ = true;
    return true;
}

template <int Len>
double SlidingMedian<Len>::median(const double *history, double *work) {
    static_assert(Len % 2 == 1, "one middle value");
    const bool known = follow(history) || rebuild(history);
    shifts_ = 0;
    if (!known) return median_in(history, Len, work);
    const double m = sorted_[Len / 2];
    // Which zero (by its sign) is the middle depends on the order of the input.
    if (m == 0) return median_in(history, Len, work);
    return m;
}

}  // namespace alg

#endif
