// alg-trace: runs one fixed synthetic recording through every family of the
// library and prints every result, one value per line with a label, doubles in
// hexadecimal floating point (%a). Two builds of the library that compute the
// same bits print the same text, so `diff` of two traces (x86-64 against
// ARM64 under qemu, for example) shows every value that differs.
//
// The recording is made here with plain IEEE arithmetic only (no call of the
// maths library, whose last bits may vary), so its samples are the same on
// every machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alg_algorithm.h"
#include "alg_fields.h"

namespace {

// ---- output -------------------------------------------------------------------

void put(const std::string &label, double v) {
    // A NaN's sign and payload are the processor's choice (x86-64 and ARM64
    // differ); every NaN prints alike.
    if (std::isnan(v)) {
        std::printf("%s nan\n", label.c_str());
    } else {
        std::printf("%s %a\n", label.c_str(), v);
    }
}
// Widening a float to double is exact, so two floats that differ by one bit still print different
// text, and the NaN rule above covers them too.
void put(const std::string &label, float v) { put(label, static_cast<double>(v)); }
void put(const std::string &label, int v) { std::printf("%s %d\n", label.c_str(), v); }
void put(const std::string &label, long long v) { std::printf("%s %lld\n", label.c_str(), v); }

// The element type of v picks the put overload, so doubles and floats print as %a and ints as %d.
// With n of zero or less nothing is printed.
template <typename T>
void put_all(const std::string &label, const T *v, int n) {
    for (int i = 0; i < n; ++i) put(label + "[" + std::to_string(i) + "]", v[i]);
}

// ---- the synthetic recording --------------------------------------------------

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 250.0;

// cos and sin of a small angle by their Taylor series, in IEEE double arithmetic.
void cos_sin(double x, double *c, double *s) {
    // Each term comes from the one before: for k = 1 the cosine term is -x*x/2 and the sine term
    // -x*x*x/6. The loop has a fixed length and no early exit, so the same operations run on every
    // machine.
    double term_c = 1.0, term_s = x, sum_c = 1.0, sum_s = x;
    for (int k = 1; k < 20; ++k) {
        term_c = -term_c * x * x / ((2.0 * k - 1.0) * (2.0 * k));
        term_s = -term_s * x * x / ((2.0 * k) * (2.0 * k + 1.0));
        sum_c += term_c;
        sum_s += term_s;
    }
    *c = sum_c;
    *s = sum_s;
}

// A sine of fixed frequency, advanced one sample per call by rotation.
struct Oscillator {
    double c = 1.0, s = 0.0, step_c = 1.0, step_s = 0.0;
    // The phase is a delay in whole samples, made by discarding that many values. At 13 Hz and 5
    // samples the sine starts 5 * 13 / 250 = 0.26 of a cycle in; at 0 it starts at zero, rising.
    Oscillator(double hz, int phase_samples) {
        cos_sin(2.0 * kPi * hz / kRate, &step_c, &step_s);
        for (int i = 0; i < phase_samples; ++i) next();
    }
    // Returns the sine from before the rotation, so the first value with phase 0 is 0. Both new
    // coordinates need the old c and s, hence the two temporaries; writing c first would corrupt
    // ns.
    double next() {
        const double value = s;
        const double nc = c * step_c - s * step_s;
        const double ns = s * step_c + c * step_s;
        c = nc;
        s = ns;
        return value;
    }
};

// Uniform noise in [-1, 1) from a 64-bit linear congruential generator.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed) {}
    double next() {
        // Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus, so no explicit
        // reduction is needed.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 53 bits fit a double exactly. Scaling by 2^-52 gives [0, 2) and the
        // subtraction [-1, 1): a shifted state of 2^52 becomes 0. The dropped low bits are the
        // weakest ones of such a generator.
        return static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
    }
};

// One EEG channel: alpha and theta rhythms, beta, noise.
struct EegChannel {
    Oscillator alpha, theta, beta;
    Noise noise;
    double scale;
    // The seed shifts the three rhythms by different amounts and also starts the noise, so
    // channels with different seeds are not copies of each other. Seed 1 delays alpha by 7
    // samples, theta by 3 and beta by 5.
    EegChannel(int seed, double scale_)
        : alpha(10.0, seed * 7),
          theta(6.0, seed * 3),
          beta(18.0, seed * 5),
          noise(static_cast<uint64_t>(seed) * 1000003ULL + 17),
          scale(scale_) {}
    // The scale acts on the rhythms only; the noise stays within 6 either way. The order in which
    // the operands are evaluated does not matter, because each next() changes only its own object.
    double next() {
        return scale * (20.0 * alpha.next() + 9.0 * theta.next() + 4.0 * beta.next()) +
               6.0 * noise.next();
    }
};

// ---- real-time analysis -------------------------------------------------------

void trace_realtime() {
    initAll();
    const int eegm = add_device("Tarn-EEGM-trace");
    put("slots.add_eegm", eegm);
    put("slots.add_other", add_device("trace-headband"));
    constexpr int kSlots = 4, kBlocks = 90;
    EegChannel channels[kSlots][2] = {{EegChannel(1, 1.0), EegChannel(2, 1.1)},
                                      {EegChannel(3, 0.8), EegChannel(4, 1.3)},
                                      {EegChannel(5, 2.0), EegChannel(6, 0.5)},
                                      {EegChannel(7, 1.0), EegChannel(8, 1.0)}};
    for (int b = 0; b < kBlocks; ++b) {
        for (int slot = 0; slot < kSlots; ++slot) {
            double block[58];
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 29; ++i) {
                    double v = channels[slot][c].next();
                    // Slot 3 goes flat on channel 1 for a while, then jumps.
                    if (slot == 3 && c == 1 && b >= 40 && b < 60) v = 0.0;
                    if (slot == 3 && b == 70 && i == 10) v += 5000.0;
                    block[c * 29 + i] = v;
                }
            }
            // An index outside 0..9 now and then: the working state continues unsaved.
            const int index = (b % 30 == 29 && slot == 1) ? 12 : slot;
            const algorithmTarget r = get_algorithm_result(block, index);
            const std::string l = "realtime.s" + std::to_string(index) + ".b" + std::to_string(b);
            put(l + ".isValid", r.isValid);
            put(l + ".sqdValid", r.sqdValid);
            put_all(l + ".sqd", r.sqd, 2);
            if (!r.sqdValid) continue;
            double values[alg::kTargetValueCount];
            alg::target_values(r, values);
            put_all(l + ".values", values, alg::kTargetValueCount);
        }
    }
}

// ---- frame decoders -----------------------------------------------------------

std::string hex(const uint8_t *bytes, int n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        // High half first, two upper-case digits per byte and no separator: 0x25 becomes "25".
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

void put_frame(const std::string &l, const get_eeg_info_t &f) {
    put(l + ".ok", static_cast<int>(f.frame_dect_ok));
    put(l + ".index", f.frame_index);
    put(l + ".groups", static_cast<long long>(f.group_count));
    // The decoder's own count decides how many array elements are read and printed, so a differing
    // count also changes the number of lines.
    const int n = static_cast<int>(f.group_count);
    put_all(l + ".fp7", f.FP7_eeg_data, n);
    put_all(l + ".fp8", f.FP8_eeg_data, n);
    put_all(l + ".lead7", f.FP7_leadoff_flag, n);
    put_all(l + ".lead8", f.FP8_leadoff_flag, n);
    put(l + ".time_flag", f.have_4sec_time_flag);
    put(l + ".time_pos", f.time_flag_postion);
    put(l + ".time_counter", static_cast<long long>(f.time_counter));
}

void trace_frames() {
    Noise noise(99);
    for (int frame = 0; frame < 4; ++frame) {
        // Sized for the largest frame below, 31 groups, which fills main_bytes exactly (251
        // bytes). A fifth pass of the loop would make 38 groups and write past its end.
        uint8_t main_bytes[2 + 8 * 31 + 1], rv_bytes[2 + 6 * 42 + 1];
        const int groups = 10 + 7 * frame;
        main_bytes[0] = rv_bytes[0] = static_cast<uint8_t>(frame * 37);
        // The second byte holds the length of the whole frame: two leading bytes, the groups and
        // the closing byte. With 31 groups it is 251; 32 would give 259, which no longer fits a
        // byte.
        main_bytes[1] = static_cast<uint8_t>(8 * groups + 3);
        rv_bytes[1] = static_cast<uint8_t>(6 * groups + 3);
        for (int g = 0; g < groups; ++g) {
            uint8_t *m = main_bytes + 2 + 8 * g, *r = rv_bytes + 2 + 6 * g;
            // The status cycles through 0x00, 0x20, 0x40 and 0x60 by group, except that group 3
            // gets 0x80 in place of 0x60.
            const uint8_t status = g == 3 ? 0x80 : static_cast<uint8_t>((g * 0x20) & 0x60);
            m[0] = r[0] = status;
            m[1] = r[1] = 0;
            // Maps [-1, 1) to [0, 256), which truncates to 0..255. Both layouts draw from one
            // noise stream, six bytes here and then four, so a change to either loop alters all
            // later random bytes.
            for (int k = 2; k < 8; ++k) m[k] = static_cast<uint8_t>((noise.next() + 1.0) * 128.0);
            for (int k = 2; k < 6; ++k) r[k] = static_cast<uint8_t>((noise.next() + 1.0) * 128.0);
        }
        main_bytes[2 + 8 * groups] = rv_bytes[2 + 6 * groups] = 0xAA;
        const std::string f = std::to_string(frame);
        // The temporary string lives until the end of the whole statement, so the pointer stays
        // valid while the decoder runs and its result is printed.
        put_frame("frames.main" + f, Split_data_frame(hex(main_bytes, 3 + 8 * groups).c_str()));
        put_frame("frames.rv" + f, Split_RV7345_data_frame(hex(rv_bytes, 3 + 6 * groups).c_str()));
    }
}

// ---- recording reports --------------------------------------------------------

// A report curve of n values: level, a slow wave, noise and two outliers.
void make_curve(double *x, int n, double level, double spread, uint64_t seed) {
    Oscillator wave(0.9, static_cast<int>(seed));
    Noise noise(seed);
    // Ordinary values stay within about 1.5 spreads of the level. With level 60 and spread 8 that
    // is 48 to 72, while the outliers written next are 380 and -260.
    for (int i = 0; i < n; ++i) x[i] = level + spread * (wave.next() + 0.5 * noise.next());
    // Needs n of at least 1. For n = 300 the outliers replace the values at 100 and 200.
    x[n / 3] = level + 40.0 * spread;
    x[2 * n / 3] = level - 40.0 * spread;
}

void trace_reports() {
    constexpr int kN = 300;
    double curve[kN], out[kN];

    const int types[] = {ALG_SCORE_ATTENTION, ALG_SCORE_STRESS, ALG_SCORE_FATIGUE, ALG_SCORE_COPY};
    const double levels[] = {0.45, -0.1, 0.7, 50.0};
    for (int t = 0; t < 4; ++t) {
        make_curve(curve, kN, levels[t], 0.2 * std::fabs(levels[t]), 11 + static_cast<uint64_t>(t));
        double mean = 0, max = 0;
        int rank = 0;
        const focusStruct r = focus_score_calculate(curve, kN, out, &mean, &max, &rank, types[t]);
        const std::string l = "reports.focus" + std::to_string(types[t]);
        put(l + ".mean", r.mean);
        put(l + ".max", r.max);
        put(l + ".rank", r.rank);
        put_all(l + ".score", out, kN);
    }

    for (int i = -20; i <= 40; ++i) {
        const double x = i * 0.0625;
        const std::string l = "reports.map[" + std::to_string(i) + "]";
        put(l + ".stress", mapStress(x - 0.6));
        put(l + ".focus", mapFocus(x));
        put(l + ".fatig", mapFatig(x));
    }

    make_curve(curve, kN, 60.0, 8.0, 21);
    smooth_array(curve, kN, out);
    put_all("reports.smooth_array", out, kN);
    put_all("reports.smooth_array.cleaned", curve, kN);
    make_curve(curve, kN, 60.0, 8.0, 22);
    smooth_pro(curve, kN, out);
    put_all("reports.smooth_pro", out, kN);
    make_curve(curve, kN, 1.5, 0.6, 23);
    quantization_algorithm(curve, kN, 1.9, 1.1, out);
    put_all("reports.quantization", out, kN);

    double x[kN], coeffs[4];
    for (int i = 0; i < kN; ++i) x[i] = 0.5 * i;
    make_curve(curve, kN, 3.0, 1.0, 24);
    for (int order = 1; order <= 3; ++order) {
        polyfit(kN, x, curve, order, coeffs);
        put_all("reports.polyfit" + std::to_string(order), coeffs, order + 1);
    }

    make_curve(curve, kN, 0.5, 0.1, 25);
    int raders[5];
    rader_map(curve, kN, raders);
    put_all("reports.radar", raders, 5);

    make_curve(curve, kN, 0.4, 0.15, 26);
    const mindfulnessScore m = getMindfulnessScore(curve, kN);
    put("reports.mind.stability", m.stability);
    put("reports.mind.potential", m.potential);
    put("reports.mind.percent", m.percent);
    put("reports.mind.score", m.score);

    make_curve(curve, kN, 5.0, 2.0, 27);
    put("reports.median", median(curve, kN));
    put("reports.outlier_pro", outlier_pro(curve, kN));
    put_all("reports.outlier_pro.cleaned", curve, kN);
    put("reports.mean", cal_mean(curve, kN));
    put("reports.std", rader_cal_std(curve, kN));
}

// ---- coherence ----------------------------------------------------------------

void trace_coherence() {
    double input[2 * 600];
    for (int pair = 0; pair < 3; ++pair) {
        EegChannel a(30 + pair, 1.0), b(40 + pair, 0.7);
        for (int i = 0; i < 600; ++i) {
            const double common = a.next();
            input[i] = common;
            // The second channel holds 0, 0.3 and 0.6 of the first one in turn, on top of its own
            // signal, so the three pairs cover rising degrees of shared content.
            input[600 + i] = pair * 0.3 * common + b.next();
        }
        const energyCoherence e = get_alg_coherence(input, 600);
        const double bands[] = {e.delta, e.theta, e.alpha, e.beta, e.gamma};
        put_all("coherence" + std::to_string(pair), bands, 5);
    }
}

// ---- sleep --------------------------------------------------------------------

// About 7.7 minutes of sleep EEG: 30 Hz power that drops after 175 s and then
// stays steady, and 13 Hz bursts of 2 s every 10 s, so that the spectral tests
// fire after six minutes and the following spindles give a sleep point.
void trace_sleep() {
    // sleep_detect is fed block by block and its progress is read from the global cfg_spindle, so
    // the reset has to come before the first block.
    reset_sleep();
    Oscillator slow(8.0, 0), fast(30.0, 11), spindle(13.0, 5);
    Noise noise(4242);
    constexpr int kBlocks = 7200;
    int last = -1;
    for (int b = 0; b < kBlocks; ++b) {
        double block[2][16];
        for (int i = 0; i < 16; ++i) {
            const int t = b * 16 + i;
            const double seconds = t / kRate;
            // The remainder of seconds by 10, without a maths library call; the cast rounds down
            // because seconds is not negative. 123.5 s gives 3.5, which lies inside a burst.
            const double phase = seconds - 10.0 * static_cast<int>(seconds / 10.0);
            const double burst = phase >= 3.0 && phase < 5.0 ? 15.0 : 0.0;
            const double beta = seconds < 175.0 ? 3.0 : 1.0;
            // The spindle oscillator advances even when its weight is 0, so the bursts are cut
            // from one continuous sine instead of restarting at the same phase.
            const double common = 10.0 * slow.next() + beta * fast.next() + burst * spindle.next();
            block[0][i] = common + 1.5 * noise.next();
            block[1][i] = 0.9 * common + 1.5 * noise.next();
        }
        const int point = sleep_detect(block);
        // Prints on a change of the result and on every 16th block, about once a second (256
        // samples), which keeps the trace short without losing a transition.
        if (point != last || b % 16 == 15) {
            const std::string l = "sleep.b" + std::to_string(b);
            put(l + ".point", point);
            put(l + ".rms", cfg_spindle.spindle_rms);
            put(l + ".rms_base", cfg_spindle.rms_base);
            put(l + ".psd_high", cfg_spindle.psd_high);
            last = point;
        }
    }
    put_all("sleep.downtrend", cfg_spindle.psd_downtrend, 2);
    put_all("sleep.stability", cfg_spindle.psd_stability, 2);
    put("sleep.start_count", cfg_spindle.start_count);
    put_all("sleep.catch", cfg_spindle.spindle_catch, 6);
    put("sleep.point", cfg_spindle.sleep_point);
}

// ---- theta/beta ratio analysis ------------------------------------------------

void trace_ratio() {
    constexpr int kN = 400;
    double curve[kN];
    make_curve(curve, kN, 0.6, 0.2, 31);
    for (int i = 150; i < 156; ++i) curve[i] = ALG_TBR_MISSING;
    curve[300] = ALG_TBR_MISSING;
    const struct_result r = calculate_tbr(curve, kN);
    put("ratio.index", r.index);
    put("ratio.tbrhasnull", r.tbrhasnull);
    put("ratio.nulllength", r.nulllength);
    put_all("ratio.sections", r.sections, 4);
    put("ratio.max", r.max);
    put("ratio.min", r.min);
    put("ratio.baseHigh", r.baseHigh);
    put("ratio.baseLow", r.baseLow);
    if (r.newtbrs) put_all("ratio.newtbrs", r.newtbrs, kN);
    if (r.indexs) put_all("ratio.indexs", r.indexs, kN);
    if (r.birds) put_all("ratio.birds", r.birds, r.bn);
    if (r.didis) put_all("ratio.didis", r.didis, r.dn);
    std::free(r.newtbrs);
    std::free(r.indexs);
    std::free(r.birds);
    std::free(r.didis);

    float wave[kN];
    for (int i = 0; i < kN; ++i)
        wave[i] = curve[i] == ALG_TBR_MISSING ? ALG_TBR_WAVE_MISSING : static_cast<float>(curve[i]);
    wave[0] = wave[1] = ALG_TBR_WAVE_MISSING;
    const tbr_output_t w = tbr_output_wave(wave, kN, 0.75f, 0.45f);
    put("ratio.wave.error", w.error_flag);
    put("ratio.wave.have_null", w.have_null_flag);
    put("ratio.wave.null_num", w.null_num);
    put_all("ratio.wave.sections", w.sections_num, 3);
    put("ratio.wave.max", w.max_tbr);
    put("ratio.wave.min", w.min_tbr);
    if (w.newtbrs_point) put_all("ratio.wave.curve", w.newtbrs_point, w.newtbrs_len);
    if (w.didis_point) put_all("ratio.wave.didis", w.didis_point, w.didis_len);
    if (w.birds_point) put_all("ratio.wave.birds", w.birds_point, w.birds_len);
    freePoint();
}

}  // namespace

// The order of the sections is part of the output, as traces are compared line by line. The exit
// code is 0 whatever the values are; differences show only in the text.
int main() {
    trace_realtime();
    trace_frames();
    trace_reports();
    trace_coherence();
    trace_sleep();
    trace_ratio();
    return 0;
}
