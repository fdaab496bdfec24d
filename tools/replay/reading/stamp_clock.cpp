#include "reading/stamp_clock.h"

#include <algorithm>
#include <cmath>

namespace replay {

namespace {

// Off the clock by this many periods or more: a window that may start a gap.
constexpr double kOffClock = 0.5;
// Points before the drift is fitted: until then the nominal period holds.
constexpr double kPointsForDrift = 8;

}  // namespace

void ClockLine::add(double x, double u) {
    ++n_;
    const double dx = x - mean_x_;
    mean_x_ += dx / n_;
    mean_u_ += (u - mean_u_) / n_;
    m2_ += dx * (x - mean_x_);
    c_ += dx * (u - mean_u_);
    recent_.emplace_back(x, u);
    if (recent_.size() > kRecent) recent_.pop_front();
}

double ClockLine::drift() const { return n_ < kPointsForDrift || m2_ == 0 ? 0 : c_ / m2_; }

double ClockLine::at(double x) const {
    const double b = drift();
    double level = 0;
    for (const auto &p : recent_) level += p.second - b * p.first;
    return level / static_cast<double>(recent_.size()) + b * x;
}

void StampClock::add(double stamp) {
    if (std::isfinite(stamp) && (!any_stamp_ || stamp != last_stamp_)) {
        if (!any_stamp_) first_stamp_ = stamp;
        any_stamp_ = true;
        obs_.push_back({held_, seen_, stamp - first_stamp_ - period_ * seen_});
        last_stamp_ = stamp;
    }
    ++held_;
    seen_ += 1;
    if (obs_.size() - open_first_ == kStampsPerWindow || held_ - open_from_ == kMaxWindowSamples)
        close_window();
}

void StampClock::finish() {
    // A last window of a few stamps cannot confirm a gap: the one before passes.
    const bool judged = obs_.size() - open_first_ >= kStampsPerWindow / 4;
    if (held_ > open_from_ && (judged || !pending_)) close_window();
    hand_on(held_, obs_.size());
    windows_.clear();
}

void StampClock::close_window() {
    Window w{open_first_, obs_.size(), open_from_, held_};
    open_first_ = obs_.size();
    open_from_ = held_;
    judge(w);
}

void StampClock::judge(Window w) {
    if (w.first == w.end || !clock_.known()) {  // nothing to judge it by
        pending_ = false;
        median_point(w);
        accept(w);
        return;
    }
    median_point(w);
    w.shift = (w.level - clock_.at(w.x)) / period_;
    if (pending_) {
        decide(w);
    } else if (std::fabs(w.shift) >= kOffClock) {
        pending_ = true;
        windows_.push_back(w);
    } else {
        accept(w);
    }
}

void StampClock::decide(Window w) {
    pending_ = false;
    const Window candidate = windows_.back();
    const double d = std::round(w.shift);
    if (d == 0 || (d > 0) != (candidate.shift > 0)) {  // back on the clock: no gap
        accept(w);
        return;
    }
    if (d < 0) {  // stamps that fall early: the clock starts again
        clock_.reset();
        accept(w);
        return;
    }
    // The change lies in the candidate or in the second half of the window before it.
    const std::size_t from =
        windows_.size() >= 2 ? windows_[windows_.size() - 2].first : candidate.first;
    lose(best_split(from, candidate.end, d), static_cast<std::size_t>(d));
    median_point(w);
    accept(w);
}

std::size_t StampClock::best_split(std::size_t from, std::size_t to, double d) const {
    // Observations before the split on the clock, from it on d periods late: the split with
    // the least sum of absolute residuals, the first of equal ones.
    std::vector<double> r;
    double late = 0;
    for (std::size_t j = from; j < to; ++j) {
        r.push_back((obs_[j].u - clock_.at(obs_[j].x)) / period_);
        late += std::fabs(r.back() - d);
    }
    double on = 0, best = late;
    std::size_t split = from;
    for (std::size_t j = from; j + 1 < to; ++j) {
        on += std::fabs(r[j - from]);
        late -= std::fabs(r[j - from] - d);
        if (on + late < best) {
            best = on + late;
            split = j + 1;
        }
    }
    return split;
}

void StampClock::lose(std::size_t split, std::size_t missing) {
    const Observation &o = obs_[split];
    const double before = o.x - 1;  // the last sample handed on before the loss
    losses_.push_back({o.held, missing, before * (period_ + clock_.drift())});
    const double d = static_cast<double>(missing);
    for (std::size_t j = split; j < obs_.size(); ++j) {
        obs_[j].x += d;
        obs_[j].u -= period_ * d;
    }
    seen_ += d;
}

void StampClock::median_point(Window &w) {
    if (w.first == w.end) return;
    scratch_.clear();
    for (std::size_t j = w.first; j < w.end; ++j) scratch_.push_back(obs_[j].u);
    const std::size_t mid = scratch_.size() / 2;
    std::nth_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(mid),
                     scratch_.end());
    w.level = scratch_[mid];
    w.x = obs_[w.first + mid].x;
}

void StampClock::accept(Window w) {
    if (w.first < w.end) clock_.add(w.x, w.level);
    const std::size_t held = w.held_first, first = w.first;
    hand_on(held, first);
    w.first -= first;
    w.end -= first;
    w.held_first = 0;
    w.held_end -= held;
    windows_.assign(1, w);
}

void StampClock::hand_on(std::size_t held, std::size_t first) {
    std::size_t done = 0;
    std::size_t k = 0;
    for (; k < losses_.size() && losses_[k].held <= held; ++k) {
        hand_(losses_[k].held - done, losses_[k].missing, losses_[k].after);
        done = losses_[k].held;
    }
    if (held > done) hand_(held - done, 0, 0);
    losses_.erase(losses_.begin(), losses_.begin() + static_cast<std::ptrdiff_t>(k));
    for (Loss &l : losses_) l.held -= held;
    obs_.erase(obs_.begin(), obs_.begin() + static_cast<std::ptrdiff_t>(first));
    for (Observation &o : obs_) o.held -= held;
    held_ -= held;
    open_from_ -= held;
    open_first_ -= first;
}

}  // namespace replay
