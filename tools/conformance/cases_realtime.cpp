// Device slots and real-time analysis: binding and freeing names, streams of
// blocks over several slots (an EEG-M name, every quality code, non-finite
// samples), and the pipeline's parts on fixed windows.
#include <cstring>
#include <limits>
#include <string>

#include "alg_algorithm.h"
#include "alg_fields.h"
#include "math/log10_hard_cases.inc"
#include "suite.h"

namespace conformance {
namespace {

// One EEG channel: 10, 6 and 18 Hz rhythms and noise.
struct Eeg {
    Osc alpha, theta, beta;
    Gen noise;
    // scale multiplies the first argument of the three oscillators but not the noise, which keeps
    // its factor of 6.0 in next().
    Eeg(uint64_t seed, int64_t scale)
        : alpha(20 * scale, kHz10), theta(9 * scale, kHz6), beta(4 * scale, kHz18), noise(seed) {}
    // Each term advances its own generator, so the order in which the compiler evaluates the
    // operands cannot change the result.
    double next() { return alpha.next() + theta.next() + beta.next() + 6.0 * noise.unit(); }
};

void put_target(Recorder &r, const std::string &l, const algorithmTarget &t) {
    r.put(l + ".isValid", t.isValid);
    r.put(l + ".sqdValid", t.sqdValid);
    r.put_all(l + ".sqd", t.sqd, 2);
    if (!t.sqdValid) return;
    double v[alg::kTargetValueCount];
    alg::target_values(t, v);
    r.put_all(l + ".values", v, alg::kTargetValueCount);
}

// 120 blocks of 29 samples make 3480 samples per channel and slot.
constexpr int kStreamSlots = 6, kStreamBlocks = 120;
const char *const kSlotNames[kStreamSlots] = {"Tarn-EEGM-c0", "band-1", "band-2",
                                              "band-3",       "band-4", "band-5"};
// Entry s names the disturbance that disturb() applies for slot s; the two must be kept in step.
const char *const kSlotCases[kStreamSlots] = {"eegm.quiet", "hum50.hum25", "jump.flat",
                                              "saturated",  "nan",         "infinite"};

// Sample i (0..28) of block b of channel c of slot s, on top of the rhythms.
double disturb(int s, int c, int b, int i, double x, Osc &hum50, Osc &hum25) {
    switch (s) {
        case 0:  // EEG-M: a quiet stretch (range below 25) is no signal
            // A factor of 2^-4 changes only the exponent of an ordinary value, so this adds no
            // rounding of its own.
            return b >= 60 && b < 90 ? x * 0x1p-4 : x;
        case 1:
            // The hum oscillators advance only inside these branches and only for slot 1, so the
            // other slots cannot shift their phase. Blocks 60 to 69 lie between the two hums and
            // are undisturbed.
            if (b >= 30 && b < 60) return x + hum50.next();
            if (b >= 70 && b < 100) return x + hum25.next();
            return x;
        case 2:
            // Blocks 20, 60 and 100 get one spike on both channels. This test comes first, so in
            // block 60 the spike also interrupts the flat stretch of channel 1 at sample 7.
            if (b % 40 == 20 && i == 7) return x + 3000.0;
            // 16 blocks of a constant are 464 samples in a row, apart from the spike of block 60.
            if (c == 1 && b >= 50 && b < 66) return 12.5;
            return x;
        case 3:
            // Only channel 0 is raised, for 20 blocks or 580 samples, while channel 1 stays as it
            // was.
            return c == 0 && b >= 40 && b < 60 ? 250000.0 + x : x;
        case 4:
            return c == 0 && b == 50 && i == 3 ? std::numeric_limits<double>::quiet_NaN() : x;
        default:
            return c == 1 && b == 50 && i == 3 ? std::numeric_limits<double>::infinity() : x;
    }
}

void streams(Recorder &r) {
    r.entry("get_algorithm_result");
    // The seeds 1 to 12 are all different, so no two channels share their noise.
    Eeg eeg[kStreamSlots][2] = {{Eeg(1, 1), Eeg(2, 1)},  {Eeg(3, 1), Eeg(4, 2)},
                                {Eeg(5, 2), Eeg(6, 1)},  {Eeg(7, 1), Eeg(8, 1)},
                                {Eeg(9, 1), Eeg(10, 1)}, {Eeg(11, 3), Eeg(12, 1)}};
    Osc hum50[2] = {Osc(100, kHz50), Osc(90, kHz50)}, hum25[2] = {Osc(60, kHz25), Osc(70, kHz25)};
    // Calls alternate between slots but the record is grouped by slot, so the results are kept
    // until all blocks are done. The arrays are static to keep 720 results off the stack.
    static algorithmTarget out[kStreamSlots][kStreamBlocks];
    static int index_of[kStreamSlots][kStreamBlocks];
    // Blocks form the outer loop, so consecutive calls go to different slots and each slot has to
    // resume from its own saved state. Swapping the loops would no longer exercise that.
    for (int b = 0; b < kStreamBlocks; ++b) {
        for (int s = 0; s < kStreamSlots; ++s) {
            // The 29 samples of channel 0 come first, then the 29 of channel 1.
            double block[58];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 29; ++i)
                    block[29 * c + i] = disturb(s, c, b, i, eeg[s][c].next(), hum50[c], hum25[c]);
            // Now and then an index outside 0..9: the block continues the working state unsaved.
            const int index = s == 1 && b % 30 == 29 ? 12 : s;
            // The index is kept for the label, because slot 1 uses 12 instead of 1 in blocks 29,
            // 59, 89 and 119: the first of these is recorded as b29.i12.
            index_of[s][b] = index;
            out[s][b] = get_algorithm_result(block, index);
        }
    }
    for (int s = 0; s < kStreamSlots; ++s) {
        r.begin(kSlotCases[s]);
        for (int b = 0; b < kStreamBlocks; ++b)
            put_target(r, "b" + std::to_string(b) + ".i" + std::to_string(index_of[s][b]),
                       out[s][b]);
    }
}

// ---- fixed windows ------------------------------------------------------------------

struct Window {
    const char *label;
    double x[512];
};

// Windows of 512 samples made to give each quality code.
void make_windows(Window *w) {
    // All eight windows start from this one base signal, so two of them differ only by their
    // disturbances.
    Eeg eeg(40, 1);
    double base[512];
    for (double &v : base) v = eeg.next();
    const char *labels[] = {"good", "saturated", "hum25", "hum50", "jump", "flat", "quiet", "nan"};
    Osc hum25(80, kHz25), hum50(120, kHz50);
    for (int k = 0; k < 8; ++k) {
        w[k].label = labels[k];
        for (int i = 0; i < 512; ++i) {
            double v = base[i];
            switch (k) {
                case 1:
                    // Saturation starts at sample 200 and lasts to the end, 312 samples; the first
                    // 200 equal the base, which filters() makes use of.
                    v = i >= 200 ? 210000.0 + v : v;
                    break;
                case 2:
                    v += hum25.next();
                    break;
                case 3:
                    v += hum50.next();
                    break;
                case 4:
                    // This is a lasting step, not a spike: samples 400 to 511 all stay 2500
                    // higher.
                    v += i >= 400 ? 2500.0 : 0.0;
                    break;
                case 5:
                    // 30 equal samples, 300 to 329, in an otherwise ordinary window.
                    v = i >= 300 && i < 330 ? 7.0 : v;
                    break;
                case 6:
                    v = v * 0x1p-3;
                    break;
                case 7:
                    // One NaN among 512 samples is enough to spread through any sum or transform
                    // over the window.
                    v = i == 100 ? std::numeric_limits<double>::quiet_NaN() : v;
                    break;
                default:
                    break;
            }
            w[k].x[i] = v;
        }
    }
}

void quality(Recorder &r, const Window *w) {
    r.entry("eeg_detect");
    for (int k = 0; k < 8; ++k) {
        r.begin(w[k].label);
        // The same window is judged with the last argument 0 and 1, then with 511 samples, so a
        // difference points to either the flag or the length.
        r.put("plain", eeg_detect(w[k].x, 512, 0));
        r.put("eegm", eeg_detect(w[k].x, 512, 1));
        r.put("len511", eeg_detect(w[k].x, 511, 0));
    }
    r.entry("sqd_fft");
    // Window k is paired with row k. The indices go in by pointer and are recorded after the call,
    // so these are starting values the call may change; 0 and 511 are the ends of the array, 1 and
    // 510 their neighbours.
    const int starts[][2] = {{51, 102}, {0, 511}, {1, 510}, {60, 90}};
    for (int k = 0; k < 4; ++k) {
        r.begin(std::string(w[k].label) + ".from" + std::to_string(starts[k][0]));
        int i25 = starts[k][0], i50 = starts[k][1];
        static double fft_data[512];
        sqd_fft(w[k].x, 512, &i25, &i50, fft_data);
        r.put("index_25hz", i25);
        r.put("index_50hz", i50);
        r.put_all("fft_data", fft_data, 512);
    }
    r.entry("max3");
    // NaN makes every ordered comparison false, and 0.0 equals -0.0, so for these triples and the
    // ties the position depends on the order and strictness of the comparisons in max3.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double triples[][3] = {{1, 2, 3},        {3, 2, 1},   {2, 3, 1},   {1, 1, 1},
                                 {0.0, -0.0, 0.0}, {nan, 1, 2}, {1, nan, 2}, {1, 2, nan},
                                 {-1, -2, -3},     {5, 5, 4}};
    r.begin("triples");
    for (const auto &t : triples) r.put("position", max3(t));
}

void transforms(Recorder &r, const Window *w) {
    r.entry("kfft");
    // Each row is a size and its exponent, n = 2^k, from 512 = 2^9 down to 1 = 2^0.
    const int sizes[][2] = {{512, 9}, {16, 4}, {2, 1}, {8, 4}, {1, 0}};
    for (const auto &nk : sizes) {
        r.begin("n" + std::to_string(nk[0]) + ".k" + std::to_string(nk[1]));
        static double pr[512], pi[512], fr[512], fi[512];
        // All four arrays are refilled for each size, because pr and pi are writable, are recorded
        // after the call and may no longer hold the input.
        for (int i = 0; i < 512; ++i) {
            pr[i] = w[0].x[i];
            pi[i] = w[2].x[i] * 0x1p-2;
            fr[i] = fi[i] = -1.0;  // untouched when the size is refused
        }
        kfft(pr, pi, nk[0], nk[1], fr, fi);
        r.put_all("pr", pr, nk[0]);
        r.put_all("pi", pi, nk[0]);
        r.put_all("fr", fr, nk[0]);
        r.put_all("fi", fi, nk[0]);
    }

    r.entry("alg_fft");
    static double pair[2][512], feat[2][512];
    // Neighbouring windows form the two channels: 0 with 1, 2 with 3, 4 with 5 and 6 with 7.
    for (int k = 0; k < 4; ++k) {
        r.begin(std::string(w[2 * k].label) + "." + w[2 * k + 1].label);
        std::memcpy(pair[0], w[2 * k].x, sizeof pair[0]);
        std::memcpy(pair[1], w[2 * k + 1].x, sizeof pair[1]);
        alg_fft(pair, feat);
        r.put_all("feat0", feat[0], 512);
        r.put_all("feat1", feat[1], 512);
    }

    r.entry("cfg_pxx_range");
    r.begin("nfft512");
    int band_index[10][2];
    // The hard cases further down place their inputs with this table, so it must be filled before
    // them.
    cfg_pxx_range(band_index);
    r.put_all("band_index", &band_index[0][0], 20);

    r.entry("alg_spectrum");
    Gen gen(77);
    for (int k = 0; k < 3; ++k) {
        r.begin(k == 0 ? "eeg" : k == 1 ? "zeros" : "bit_patterns");
        std::memcpy(pair[0], w[0].x, sizeof pair[0]);
        std::memcpy(pair[1], w[2].x, sizeof pair[1]);
        alg_fft(pair, feat);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) {
                // The two channels hold zeros of opposite sign, so a result that depends on the
                // sign of zero differs between them. The transform's output is overwritten
                // completely.
                if (k == 1) feat[c][i] = c == 0 ? 0.0 : -0.0;
                if (k == 2) feat[c][i] = gen.bits();
            }
        double pa[10][2], pr[10][2], psa[10][2], psr[10][2];
        alg_spectrum(feat, pa, pr, psa, psr);
        r.put_all("power_absolute", &pa[0][0], 20);
        r.put_all("power_relative", &pr[0][0], 20);
        r.put_all("psd_absolute", &psa[0][0], 20);
        r.put_all("psd_relative", &psr[0][0], 20);
    }

    // Inputs whose log10 lies closest to a rounding boundary, alone in the first bin of each
    // band: the log densities are their log10 (divided by the band's bins), computed by the
    // multi-precision path.
    r.entry("alg_spectrum.log10_hard_cases");
    constexpr int kHard = sizeof kLog10HardCases / sizeof kLog10HardCases[0];
    // Each case uses 20 inputs, 10 bands times 2 channels. The loop runs until all are used, and
    // the modulo below fills up a last incomplete case from the start of the table: with 50 inputs
    // the third case would take 40 to 49, then 0 to 9.
    for (int k = 0; k * 20 < kHard; ++k) {
        r.begin("from" + std::to_string(20 * k));
        // Everything is cleared first so that nothing from the previous case adds to the single
        // input of a band.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) feat[c][i] = 0.0;
        // The band limits count bins from 1, hence the - 1. In case k = 1, band 3 of channel 1
        // takes input 20 + 6 + 1 = 27.
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 2; ++c)
                feat[c][band_index[b][0] - 1] = kLog10HardCases[(20 * k + 2 * b + c) % kHard];
        double pa[10][2], pr[10][2], psa[10][2], psr[10][2];
        alg_spectrum(feat, pa, pr, psa, psr);
        r.put_all("psd_absolute", &psa[0][0], 20);
        r.put_all("psd_relative", &psr[0][0], 20);
    }

    r.entry("cal_corr.cal_rms.cal_std");
    // Each window is paired with the one five places on, wrapping at 8: window 0 goes with 5,
    // window 3 with 0. Over the eight cases each window appears once in either row.
    for (int k = 0; k < 8; k += 1) {
        r.begin(std::string(w[k].label) + "." + w[(k + 5) % 8].label);
        std::memcpy(pair[0], w[k].x, sizeof pair[0]);
        std::memcpy(pair[1], w[(k + 5) % 8].x, sizeof pair[1]);
        r.put("corr", cal_corr(pair));
        r.put("rms", cal_rms(pair));
        double ms[2];
        cal_std(w[k].x, 512, ms);
        r.put_all("std", ms, 2);
        // The sample deviation divides by n - 1, which is 0 for one value. ms still holds the
        // result for 512 samples, so an element left unwritten would repeat it.
        cal_std(w[k].x, 1, ms);
        r.put_all("std1", ms, 2);
    }
    r.begin("constant_row");
    // 3.25 and its sum over 512 samples, 1664, are exact in binary, so the mean is exactly 3.25
    // and every deviation exactly 0: the row has no variance to divide by.
    for (int i = 0; i < 512; ++i) pair[0][i] = 3.25;
    std::memcpy(pair[1], w[0].x, sizeof pair[1]);
    r.put("corr", cal_corr(pair));
    r.put("rms", cal_rms(pair));
}

void filters(Recorder &r, const Window *w) {
    r.entry("sosfilt");
    Gen gen(91);
    for (int sections : {1, 4, 8}) {
        r.begin("sections" + std::to_string(sections));
        // Only the first sections + 1 rows of Y are recorded, for example 5 * 31 = 155 values for
        // 4 sections; 8 sections use all 9 rows.
        double Y[9][31], zf[9][2];
        // The filter starts from a random state rather than from rest, and gen runs on, so each
        // section count gets a different one.
        for (auto &row : zf)
            for (double &v : row) v = 50.0 * gen.unit();
        sosfilt(filt1_sos, w[0].x + 29 * sections, Y, zf, sections);
        r.put_all("Y", &Y[0][0], (sections + 1) * 31);
    }
    r.entry("alg_preprocess");
    // The order matters: filt1_zf and filt2_zf live in the library and are not reset here, so each
    // call continues from what the calls before it left. Flags 1 and 2 come twice to show a second
    // pass from a used state.
    for (int pre : {1, 2, 1, 2, 0}) {
        r.begin("pre_flag" + std::to_string(pre));
        double in[2][29], out[2][29];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 29; ++i) in[c][i] = w[c].x[100 + i] * (c ? -1.0 : 1.0);
        // Samples 100 to 128 of the saturated window still equal the base, so with the sign turned
        // the second channel is the exact negative of the first.
        alg_preprocess(in, out, pre);
        r.put_all("out", &out[0][0], 58);
        r.put_all("filt1_zf", &filt1_zf[0][0], 36);
        r.put_all("filt2_zf", &filt2_zf[0][0], 8);
    }
}

}  // namespace

void slots_family(Recorder &r) {
    r.family("slots");
    // Slot numbers depend on which slots are free, so the family starts from the initial table.
    initAll();
    r.entry("add_device");
    r.begin("fill_and_refuse");
    // Eleven different names and one repeat meet ten slots, so the table runs full before the list
    // ends.
    const char *names[] = {"Tarn-EEGM-s1", "head-a", "head-b", "Tarn-EEGM-s1", "head-c", "head-d",
                           "head-e",       "head-f", "head-g", "head-h",       "head-i", "head-j"};
    for (const char *n : names) r.put(n, add_device(n));
    r.put("null", add_device(nullptr));
    r.entry("delete_device");
    r.begin("free_and_rebind");
    // head-b is deleted twice and nobody was never added, so both ways of not finding a name are
    // recorded next to successful deletions.
    for (const char *n : {"head-b", "nobody", "head-b", "Tarn-EEGM-s1", "dev5", "temp"})
        r.put(n, delete_device(n));
    r.put("null", delete_device(nullptr));
    r.put("rebind", add_device("Tarn-EEGM-s2"));
    r.entry("is_eeg_m_device");
    r.begin("every_index");
    // -1 and 10 lie just outside the valid slots 0 to 9.
    for (int i = -1; i <= 10; ++i) r.put("index" + std::to_string(i), is_eeg_m_device(i));
    r.put("busy", device_meet_busy);
    r.put_all("meet_mode", device_meet_mode, 10);
    r.entry("is_begin_with");
    r.begin("pairs");
    const char *pairs[][2] = {
        {"Tarn-EEGM-1", "Tarn-EEGM"}, {"Tarn-EEG", "Tarn-EEGM"}, {"", ""}, {"abc", ""}, {"", "a"},
        {"tarn-eegm-1", "Tarn-EEGM"}};
    for (const auto &p : pairs) r.put(std::string(p[0]) + "|" + p[1], is_begin_with(p[0], p[1]));
    // Free every slot again for the real-time streams.
    for (int i = 0; i < 10; ++i) {
        const std::string name = device_name[i];  // freed by the call
        delete_device(name.c_str());
    }
    r.entry("arg_initial");
    r.begin("fresh");
    struct_cfg c;
    struct_cfg_window t;
    // The pattern gives every byte a known value before the call, so a field that arg_initial
    // leaves alone reads as 0x5a bytes instead of whatever was on the stack.
    std::memset(&c, 0x5a, sizeof c);
    std::memset(&t, 0x5a, sizeof t);
    arg_initial(&c, &t);
    const int window[] = {t.fft_wind, t.fft_step, t.len2FFT, t.nfft, t.initial_flag};
    r.put_all("window", window, 5);
    r.put("valid_flag", c.valid_flag);
    r.put("sqd_valid_flag", c.sqd_valid_flag);
    r.put_all("sqd_flag", c.sqd_flag, 2);
    r.put("poor_signal_flag", c.poor_signal_flag);
    r.put("poor_delay", c.poor_delay);
}

void realtime_family(Recorder &r) {
    r.family("realtime");
    initAll();
    // streams() uses s as the slot index, so the names must be bound in this order to an empty
    // table: the first name gets slot 0.
    for (int s = 0; s < kStreamSlots; ++s) add_device(kSlotNames[s]);
    streams(r);
    static Window w[8];
    make_windows(w);
    quality(r, w);
    transforms(r, w);
    // filters() comes last because it drives the library's filter states directly; moving it
    // before another step could change what that step records.
    filters(r, w);
}

}  // namespace conformance
