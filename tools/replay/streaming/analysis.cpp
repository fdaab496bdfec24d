#include "streaming/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alg_algorithm.h"
#include "alg_fields.h"

namespace replay {

const char *const kIndexNames[kIndexCount] = {"mindfulness", "focus",   "emotion",
                                              "stress",      "fatigue", "relaxation"};
const char *const kEnergyNames[kEnergyCount] = {
    alg::kEnergyFields[0].name, alg::kEnergyFields[1].name, alg::kEnergyFields[2].name,
    alg::kEnergyFields[3].name, alg::kEnergyFields[4].name, alg::kEnergyFields[5].name,
    alg::kEnergyFields[6].name, alg::kEnergyFields[7].name, alg::kEnergyFields[8].name,
    alg::kEnergyFields[9].name};
static_assert(kIndexCount == alg::kIndexFieldCount && kEnergyCount <= alg::kEnergyFieldCount,
              "a window keeps every index and the first energies of the result");

const int kQualityCodes[] = {0, 1, 2, 3, 4, 5, 11, 12};
const int kQualityCodeCount = 8;

namespace {

Window window_of(const algorithmTarget &r, double time) {
    Window w{};
    w.time = time;
    w.sqd[0] = r.sqd[0];
    w.sqd[1] = r.sqd[1];
    w.is_valid = r.isValid;
    // The six indices and the first ten energies, in the record's order.
    for (int k = 0; k < kIndexCount; ++k) w.index[k] = r.*alg::kIndexFields[k].member;
    for (int k = 0; k < kEnergyCount; ++k) w.energy[k] = r.energy.*alg::kEnergyFields[k].member;
    return w;
}

// Mean of `sum` over `n` finite values; empty when there is none.
std::optional<double> mean_of(double sum, std::size_t n) {
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

ScoreCurve score_curve(const std::vector<double> &feat, int type, bool keep) {
    ScoreCurve s;
    s.score.assign(feat.size(), 0.0);
    focusStruct r = focus_score_calculate(feat.data(), static_cast<int>(feat.size()),
                                          s.score.data(), &s.mean, &s.max, &s.rank, type);
    s.rank = r.rank;
    if (!keep) std::vector<double>().swap(s.score);
    return s;
}

Tbr ratio_analysis(const std::vector<double> &focus, const std::vector<char> &valid) {
    std::vector<double> tbr(focus.size());
    for (std::size_t i = 0; i < focus.size(); ++i) tbr[i] = valid[i] ? focus[i] : ALG_TBR_MISSING;
    struct_result r = calculate_tbr(tbr.data(), static_cast<int>(tbr.size()));
    Tbr t;
    t.index = r.index;
    t.nulllength = r.nulllength;
    t.bn = r.bn;
    t.dn = r.dn;
    for (int k = 0; k < 4; ++k) t.sections[k] = r.sections[k];
    t.max = r.max;
    t.min = r.min;
    t.base_high = r.baseHigh;
    t.base_low = r.baseLow;
    std::free(r.newtbrs);
    std::free(r.indexs);
    std::free(r.birds);
    std::free(r.didis);
    return t;
}

}  // namespace

void reset_library() {
    alg_reset();
    initAll();
}

Analyser::Analyser(const std::string &device_name, bool keep_windows, WindowSink *windows,
                   const std::string &scratch)
    : keep_windows_(keep_windows), windows_(windows), stretch_(2 * kStretch) {
    if (keep_windows && !scratch.empty()) a_.windows = WindowList(scratch);
    // The library reports a refused working allocation only through this thread's
    // indication: read after the steps that allocate (binding the slot, the reports).
    alg_clear_out_of_memory();
    a_.slot = add_device(device_name.c_str());
    if (a_.slot < 0 && alg_out_of_memory()) throw std::bad_alloc();
    if (a_.slot < 0) throw Error("all ten device slots are busy");
    a_.report.quality.assign(static_cast<std::size_t>(kQualityCodeCount), {0, 0});
    reset_sleep();
}

void Analyser::add(const double *fp7, const double *fp8, std::size_t n) {
    pending_[0].insert(pending_[0].end(), fp7, fp7 + n);
    pending_[1].insert(pending_[1].end(), fp8, fp8 + n);
    if (pending_[0].size() >= kPending) run_pending();
}

// Each family over the blocks wholly within the pending samples, one family after the
// other (each sees its blocks in order, as in one pass over the recording).
void Analyser::run_pending() {
    const std::size_t n = pending_[0].size();
    const double *fp7 = pending_[0].data(), *fp8 = pending_[1].data();
    for (; at_block_ + kBlock <= n; at_block_ += kBlock) {
        std::copy(fp7 + at_block_, fp7 + at_block_ + kBlock, block_);
        std::copy(fp8 + at_block_, fp8 + at_block_ + kBlock, block_ + kBlock);
        real_time_block();
    }
    for (; at_sleep_ + kSleepBlock <= n; at_sleep_ += kSleepBlock) {
        std::copy(fp7 + at_sleep_, fp7 + at_sleep_ + kSleepBlock, sleep_[0]);
        std::copy(fp8 + at_sleep_, fp8 + at_sleep_ + kSleepBlock, sleep_[1]);
        a_.sleep_point = sleep_detect(sleep_);
        a_.sleep_events.after_block();
    }
    for (; at_stretch_ + kStretch <= n; at_stretch_ += kStretch) {
        std::copy(fp7 + at_stretch_, fp7 + at_stretch_ + kStretch, stretch_.begin());
        std::copy(fp8 + at_stretch_, fp8 + at_stretch_ + kStretch, stretch_.begin() + kStretch);
        coherence_stretch();
    }
    const std::size_t used = std::min({at_block_, at_sleep_, at_stretch_});
    for (std::vector<double> &p : pending_)
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(used));
    at_block_ -= used;
    at_sleep_ -= used;
    at_stretch_ -= used;
}

void Analyser::real_time_block() {
    ++blocks_;
    algorithmTarget r = get_algorithm_result(block_, a_.slot);
    if (r.sqdValid != 1) return;
    const Window w = window_of(r, static_cast<double>(blocks_ * kBlock) / kRate);
    if (windows_) windows_->add(w);
    if (keep_windows_) a_.windows.push_back(w);
    Report &rep = a_.report;
    ++rep.windows;
    time_.push_back(w.time);
    focus_.push_back(w.index[kFocus]);
    stress_.push_back(w.index[kStress]);
    fatigue_.push_back(w.index[kFatigue]);
    mindfulness_.push_back(w.index[kMindfulness]);
    valid_.push_back(w.is_valid ? 1 : 0);
    for (int k = 0; k < kIndexCount; ++k)
        if (std::isfinite(w.index[k])) {
            index_sum_[k] += w.index[k];
            ++index_count_[k];
        }
    if (w.is_valid) {
        ++rep.valid;
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(w.energy[k])) {
                relative_sum_[k] += w.energy[k];
                ++relative_count_[k];
            }
    }
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kQualityCodeCount; ++k)
            if (w.sqd[c] == kQualityCodes[k])
                ++rep.quality[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
}

void Analyser::coherence_stretch() {
    energyCoherence e = get_alg_coherence(stretch_.data(), kStretch);
    const double bands[5] = {e.delta, e.theta, e.alpha, e.beta, e.gamma};
    for (double v : bands)
        if (!std::isfinite(v)) return;  // a stretch with a silent channel has no coherence
    for (int k = 0; k < 5; ++k) coherence_sum_[static_cast<std::size_t>(k)] += bands[k];
    ++a_.report.coherence_stretches;
}

Analysis Analyser::finish() {
    run_pending();
    Report &rep = a_.report;
    for (int k = 0; k < kIndexCount; ++k)
        rep.index_mean[k] = mean_of(index_sum_[k], index_count_[k]);
    for (int k = 0; k < 3; ++k)
        rep.valid_relative[k] = mean_of(relative_sum_[k], relative_count_[k]);
    const int n = static_cast<int>(focus_.size());
    if (n >= 1) {
        rep.focus_score = score_curve(focus_, ALG_SCORE_ATTENTION, keep_windows_);
        rep.stress_score = score_curve(stress_, ALG_SCORE_STRESS, keep_windows_);
        rep.fatigue_score = score_curve(fatigue_, ALG_SCORE_FATIGUE, keep_windows_);
        mindfulnessScore m = getMindfulnessScore(mindfulness_.data(), n);
        rep.mindfulness = std::array<double, 4>{static_cast<double>(m.stability), m.potential,
                                                m.percent, static_cast<double>(m.score)};
    }
    std::vector<double>().swap(stress_);
    std::vector<double>().swap(fatigue_);
    std::vector<double>().swap(mindfulness_);
    if (rep.index_mean[kFocus]) rep.map_focus = mapFocus(*rep.index_mean[kFocus]);
    if (rep.index_mean[kStress]) rep.map_stress = mapStress(*rep.index_mean[kStress]);
    if (rep.index_mean[kFatigue]) rep.map_fatigue = mapFatig(*rep.index_mean[kFatigue]);
    if (n >= ALG_RADAR_MIN_LEN) {
        std::vector<double> dat = focus_;
        std::array<int, 5> radar{};
        rader_map(dat.data(), n, radar.data());
        rep.radar = radar;
    }
    if (n >= 2) {
        std::array<double, 2> fit{};
        polyfit(n, time_.data(), focus_.data(), 1, fit.data());
        rep.focus_fit = fit;
    }
    std::vector<double>().swap(time_);
    if (rep.coherence_stretches > 0) {
        for (double &v : coherence_sum_) v /= static_cast<double>(rep.coherence_stretches);
        rep.coherence = coherence_sum_;
    }
    if (n >= ALG_TBR_BASELINE) rep.tbr = ratio_analysis(focus_, valid_);
    if (a_.sleep_point > 0) rep.sleep_time = a_.sleep_point / kRate;
    if (alg_out_of_memory()) throw std::bad_alloc();
    return std::move(a_);
}

}  // namespace replay
