// The span of a recording's time stamps, for the rate of a recording that does not state it.
#ifndef REPLAY_READING_TIME_SPAN_H
#define REPLAY_READING_TIME_SPAN_H

#include <cstddef>

namespace replay {

// The first and last finite time stamps and the positions (rows, samples) they stand at.
struct TimeSpan {
    bool any = false;
    double first = 0, last = 0;
    std::size_t first_row = 0, last_row = 0;
    void add(double t, std::size_t row) {
        if (!any) {
            first = t;
            first_row = row;
            any = true;
        }
        last = t;
        last_row = row;
    }
    // Samples per second over the span (exported times are often rounded to milliseconds,
    // so single steps say little); 0 without a span.
    double rate() const {
        if (!any || last_row == first_row || !(last > first)) return 0;
        return static_cast<double>(last_row - first_row) / (last - first);
    }
};

}  // namespace replay

#endif
