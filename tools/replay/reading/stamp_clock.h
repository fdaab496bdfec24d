// The clock of a regularly sampled stream, fitted to the time stamps its recorder wrote, and
// the samples the stream lost against it.
//
// Recorders stamp samples with a clock that jitters by milliseconds, stamp a pushed chunk of
// samples with one time, or leave samples without a stamp. So a single stamp says little: a
// stamp that differs from the one before is one observation of the clock, and observations
// are judged a window at a time (kStampsPerWindow of them, at most kMaxWindowSamples samples)
// by their median against the clock fitted to the windows before. A window whose median lies
// half a period or more off the clock, followed by one that lies off it by the same whole
// number of periods d, is a gap: d > 0 samples are lost at the place that best splits the
// observations into those on the clock and those d periods late (between two observations,
// so within one run of shared stamps). A window off the clock with the next one back on it is
// passed over: a lone late stamp, or a burst of them, is no gap. Stamps that fall d periods
// early start the clock again. Samples are held until their windows are judged, at most three
// windows of them.
#ifndef REPLAY_READING_STAMP_CLOCK_H
#define REPLAY_READING_STAMP_CLOCK_H

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace replay {

constexpr std::size_t kStampsPerWindow = 64;
constexpr std::size_t kMaxWindowSamples = 16384;

// The line of a stream's clock: its drift per sample over every window point (least
// squares, updated one point at a time in the numerically stable form), its level from the
// last few points alone, so that a drift that changes over hours is followed.
class ClockLine {
  public:
    bool known() const { return n_ > 0; }
    void add(double x, double u);
    double at(double x) const;
    double drift() const;  // per sample, in seconds
    void reset() { *this = ClockLine(); }

  private:
    static constexpr std::size_t kRecent = 8;
    double n_ = 0, mean_x_ = 0, mean_u_ = 0, m2_ = 0, c_ = 0;
    std::deque<std::pair<double, double>> recent_;
};

class StampClock {
  public:
    // Told, in order, to hand on `samples` of the held samples and then `missing` lost ones,
    // the last sample before them `after` seconds after the first (by the fitted clock).
    using Hand = std::function<void(std::size_t samples, std::size_t missing, double after)>;

    StampClock(double period, Hand hand) : period_(period), hand_(std::move(hand)) {}
    // The next sample's stamp; NaN (or any value that is not finite) when it has none.
    void add(double stamp);
    // After the last sample: every held sample is handed on.
    void finish();

  private:
    struct Observation {
        std::size_t held;  // samples held before it
        double x;          // its place in the stream, lost samples counted
        double u;          // its stamp less the first stamp and x periods
    };
    struct Window {
        std::size_t first, end;            // its observations in obs_
        std::size_t held_first, held_end;  // its samples among the held ones
        double x = 0, level = 0;           // its median observation
        double shift = 0;                  // periods off the clock
    };
    struct Loss {
        std::size_t held, missing;
        double after;
    };

    void close_window();
    void judge(Window w);
    void decide(Window w);
    std::size_t best_split(std::size_t from, std::size_t to, double d) const;
    void lose(std::size_t split, std::size_t missing);
    void median_point(Window &w);
    void accept(Window w);
    void hand_on(std::size_t held, std::size_t first);

    double period_;
    Hand hand_;
    ClockLine clock_;
    bool any_stamp_ = false;
    double first_stamp_ = 0, last_stamp_ = 0;
    double seen_ = 0;             // samples added, lost ones counted
    std::size_t held_ = 0;        // samples added and not yet handed on
    std::size_t open_from_ = 0;   // held samples before the open window
    std::size_t open_first_ = 0;  // its first observation in obs_
    std::vector<Observation> obs_;
    std::deque<Window> windows_;  // closed windows still held, oldest first
    bool pending_ = false;        // the last closed window lies off the clock
    std::vector<Loss> losses_;    // among the held samples
    std::vector<double> scratch_;
};

}  // namespace replay

#endif
