#include "analysis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alg_algorithm.h"

namespace replay {

const char *const kIndexNames[kIndexCount] = {"mindfulness", "focus",   "emotion",
                                              "stress",      "fatigue", "relaxation"};
// window_of fills Window::energy in this same order, and relative alpha, beta and theta have to
// stay first: real_time_block averages entries 0 to 2.
const char *const kEnergyNames[kEnergyCount] = {
    "alphaRelative", "betaRelative", "thetaRelative", "deltaRelative", "gammaRelative",
    "alphaAbsolute", "betaAbsolute", "thetaAbsolute", "deltaAbsolute", "gammaAbsolute"};
// A code's position here is its row in Report::quality, and the count below has to follow any
// change to the list.
const int kQualityCodes[] = {0, 1, 2, 3, 4, 5, 11, 12};
const int kQualityCodeCount = 8;

namespace {

Window window_of(const algorithmTarget &r, double time) {
    Window w;
    w.time = time;
    w.sqd[0] = r.sqd[0];
    w.sqd[1] = r.sqd[1];
    w.is_valid = r.isValid;
    const double index[kIndexCount] = {r.mindfullness, r.focus,   r.emotion,
                                       r.stress,       r.fatigue, r.relax};
    const energyName &e = r.energy;
    const double energy[kEnergyCount] = {
        e.alphaRelative, e.betaRelative, e.thetaRelative, e.deltaRelative, e.gammaRelative,
        e.alphaAbsolute, e.betaAbsolute, e.thetaAbsolute, e.deltaAbsolute, e.gammaAbsolute};
    for (int k = 0; k < kIndexCount; ++k) w.index[k] = index[k];
    for (int k = 0; k < kEnergyCount; ++k) w.energy[k] = energy[k];
    return w;
}

std::vector<double> curve(const std::vector<Window> &windows, int index) {
    std::vector<double> out;
    for (const Window &w : windows) out.push_back(w.index[index]);
    return out;
}

// Mean of the finite values in index order; empty when there is none.
std::optional<double> finite_mean(const std::vector<double> &values) {
    double sum = 0;
    std::size_t n = 0;
    for (double v : values)
        if (std::isfinite(v)) {
            sum += v;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

ScoreCurve score_curve(const std::vector<double> &feat, int type) {
    ScoreCurve s;
    s.score.assign(feat.size(), 0.0);
    focusStruct r = focus_score_calculate(feat.data(), static_cast<int>(feat.size()),
                                          s.score.data(), &s.mean, &s.max, &s.rank, type);
    s.rank = r.rank;
    return s;
}

void real_time(const Recording &rec, int slot, Analysis &out, const Progress &progress) {
    const std::size_t blocks = rec.length() / kBlock;
    double data[2 * kBlock];
    for (std::size_t b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            data[i] = rec.samples[0][b * kBlock + static_cast<std::size_t>(i)];
            data[kBlock + i] = rec.samples[1][b * kBlock + static_cast<std::size_t>(i)];
        }
        algorithmTarget r = get_algorithm_result(data, slot);
        if (r.sqdValid == 1)
            out.windows.push_back(window_of(r, static_cast<double>((b + 1) * kBlock) / kRate));
        if (progress && b % 256 == 0)
            progress(0.9 * static_cast<double>(b) / static_cast<double>(blocks));
    }
}

int sleep_pass(const Recording &rec) {
    reset_sleep();
    int point = 0;
    double block[2][kSleepBlock];
    for (std::size_t b = 0; b < rec.length() / kSleepBlock; ++b) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSleepBlock; ++i)
                block[c][i] = rec.samples[c][b * kSleepBlock + static_cast<std::size_t>(i)];
        point = sleep_detect(block);
    }
    return point;
}

std::optional<std::array<double, 5>> mean_coherence(const Recording &rec, std::size_t &used) {
    std::array<double, 5> sum{0, 0, 0, 0, 0};
    used = 0;
    std::vector<double> both(2 * kStretch);
    for (std::size_t s = 0; s < rec.length() / kStretch; ++s) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kStretch; ++i)
                both[static_cast<std::size_t>(c * kStretch + i)] =
                    rec.samples[c][s * kStretch + static_cast<std::size_t>(i)];
        energyCoherence e = get_alg_coherence(both.data(), kStretch);
        const double bands[5] = {e.delta, e.theta, e.alpha, e.beta, e.gamma};
        bool finite = true;
        for (double v : bands) finite = finite && std::isfinite(v);
        if (!finite) continue;  // a stretch with a silent channel has no coherence
        for (int k = 0; k < 5; ++k) sum[static_cast<std::size_t>(k)] += bands[k];
        ++used;
    }
    if (used == 0) return std::nullopt;
    for (double &v : sum) v /= static_cast<double>(used);
    return sum;
}

Tbr ratio_analysis(const std::vector<Window> &windows) {
    std::vector<double> tbr;
    for (const Window &w : windows) tbr.push_back(w.is_valid ? w.index[kFocus] : kMissing);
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

Report make_report(const Recording &rec, const Analysis &a) {
    Report rep;
    const std::vector<Window> &ws = a.windows;
    rep.windows = ws.size();
    rep.quality.assign(static_cast<std::size_t>(kQualityCodeCount), {0, 0});
    std::vector<double> relative[3];
    for (const Window &w : ws) {
        if (w.is_valid) {
            ++rep.valid;
            for (int k = 0; k < 3; ++k) relative[k].push_back(w.energy[k]);
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kQualityCodeCount; ++k)
                if (w.sqd[c] == kQualityCodes[k])
                    ++rep.quality[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
    }
    for (int k = 0; k < kIndexCount; ++k) rep.index_mean[k] = finite_mean(curve(ws, k));
    for (int k = 0; k < 3; ++k) rep.valid_relative[k] = finite_mean(relative[k]);

    const std::vector<double> focus = curve(ws, kFocus);
    const int n = static_cast<int>(focus.size());
    if (n >= 1) {
        rep.focus_score = score_curve(focus, 0);
        rep.stress_score = score_curve(curve(ws, kStress), 2);
        rep.fatigue_score = score_curve(curve(ws, kFatigue), 3);
        std::vector<double> mind = curve(ws, kMindfulness);
        mindfulnessScore m = getMindfulnessScore(mind.data(), n);
        rep.mindfulness = std::array<double, 4>{static_cast<double>(m.stability), m.potential,
                                                m.percent, static_cast<double>(m.score)};
    }
    if (rep.index_mean[kFocus]) rep.map_focus = mapFocus(*rep.index_mean[kFocus]);
    if (rep.index_mean[kStress]) rep.map_stress = mapStress(*rep.index_mean[kStress]);
    if (rep.index_mean[kFatigue]) rep.map_fatigue = mapFatig(*rep.index_mean[kFatigue]);
    if (n >= ALG_RADAR_MIN_LEN) {
        std::vector<double> dat = focus;
        std::array<int, 5> radar{};
        rader_map(dat.data(), n, radar.data());
        rep.radar = radar;
    }
    if (n >= 2) {
        std::vector<double> t;
        for (const Window &w : ws) t.push_back(w.time);
        std::array<double, 2> fit{};
        polyfit(n, t.data(), focus.data(), 1, fit.data());
        rep.focus_fit = fit;
    }
    rep.coherence = mean_coherence(rec, rep.coherence_stretches);
    if (n >= ALG_TBR_BASELINE) rep.tbr = ratio_analysis(ws);
    if (a.sleep_point > 0) rep.sleep_time = a.sleep_point / kRate;
    return rep;
}

}  // namespace

void reset_library() {
    alg_reset();
    initAll();
}

Analysis analyse(const Recording &rec, const std::string &device_name, const Progress &progress) {
    // The library reports a refused working allocation only through this
    // thread's indication: read after each step that allocates.
    alg_clear_out_of_memory();
    Analysis a;
    a.slot = add_device(device_name.c_str());
    if (a.slot < 0 && alg_out_of_memory()) throw std::bad_alloc();
    if (a.slot < 0) throw Error("all ten device slots are busy");
    real_time(rec, a.slot, a, progress);
    a.sleep_point = sleep_pass(rec);
    if (progress) progress(0.95);
    a.report = make_report(rec, a);
    if (alg_out_of_memory()) throw std::bad_alloc();
    if (progress) progress(1.0);
    return a;
}

}  // namespace replay
