// The sleep spindle detector: a night long enough for its spectral tests to
// fire and its spindles to give a sleep point, a stretch with bad signal after
// a reset, and the detector's parts on fixed blocks.
#include <cstring>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "suite.h"

namespace conformance {
namespace {

// Samples per second. A block of 16 samples therefore lasts 0.064 s.
constexpr int kRate = 250;

// 30 Hz power that steadies, a 9 Hz rhythm and noise, and 13 Hz bursts of
// 1.2 s every 10 s from 380 s on: the stability test fires at its earliest
// (after six minutes of history) and the sixth burst gives the sleep point.
struct Night {
    Osc beta{2, kHz30}, rhythm{6, kHz9}, spindle{20, kHz13};
    Gen noise{90};
    // Call it once per sample, in order: the oscillators and the noise advance with each call,
    // while t only decides where bursts fall.
    double next(int t) {
        double x = beta.next() + rhythm.next() + 2.0 * noise.unit();
        // The spindle wave advances even outside bursts, so each burst is a window onto one
        // continuous oscillation.
        const double s = spindle.next();
        const int in_burst = t - 380 * kRate;
        // The first burst covers t = 95000 to 95299 and the next starts at 97500. The test for >=
        // 0 is needed because a negative remainder is also below 300 and would turn the whole
        // lead-in into a burst.
        if (in_burst >= 0 && in_burst % (10 * kRate) < 300) x += s;
        return x;
    }
};

// Records the detector's global state, so a drift inside it shows even when the returned sleep
// points still agree.
void put_spindle(Recorder &r) {
    const struct_cfg_spindle &s = cfg_spindle;
    r.put_all("psd_downtrend", s.psd_downtrend, 2);
    r.put_all("psd_stability", s.psd_stability, 2);
    r.put("start_count", s.start_count);
    r.put_all("spindle_catch", s.spindle_catch, 6);
    r.put_all("psd_catch", s.psd_catch, 360);
    r.put_all("psd_med_catch", s.psd_med_catch, 11);
    r.put("spindle_rms", s.spindle_rms);
    r.put("sp_start_ind", s.sp_start_ind);
    r.put("rms_base", s.rms_base);
    r.put("sleep_point", s.sleep_point);
    r.put("psd_std", s.psd_std);
    r.put("psd_high", s.psd_high);
    // These are copied into one array to form a single field. A difference is reported by index,
    // so cfg_s[4] means poor_signal_flag.
    const int flags[] = {cfg_s.psd_timer,        cfg_s.count,      cfg_s.sqd_flag, cfg_s.sqd_delay,
                         cfg_s.poor_signal_flag, cfg_s.poor_delay, cfg_s.bad_flag};
    r.put_all("cfg_s", flags, 7);
    r.put("g_time_index", g_time_index);
}

void night(Recorder &r) {
    r.begin("night");
    // The detector keeps its state in globals between calls, so each run starts with a reset and
    // must feed its blocks in order.
    reset_sleep();
    Night n;
    constexpr int kBlocks = 7400;  // 473.6 s
    for (int b = 0; b < kBlocks; ++b) {
        double block[2][16];
        for (int i = 0; i < 16; ++i) {
            block[0][i] = n.next(16 * b + i);
            block[1][i] = 0.75 * block[0][i];
        }
        const std::string l = "b" + std::to_string(b);
        r.put(l + ".point", sleep_detect(block));
        // The sleep point is recorded for every block, the running levels only for every 16th (256
        // samples), which keeps the case smaller.
        if (b % 16 == 15) {
            r.put(l + ".spindle_rms", cfg_spindle.spindle_rms);
            r.put(l + ".rms_base", cfg_spindle.rms_base);
            r.put(l + ".psd_high", cfg_spindle.psd_high);
        }
    }
    put_spindle(r);
}

// After a reset: jumps, then saturation, then good signal again.
void bad_stretch(Recorder &r) {
    r.begin("reset.bad_signal");
    reset_sleep();
    Night n;
    // Blocks 200 to 259 (from 12.8 s) swing by 1600 between neighbouring samples, and blocks 500
    // to 539 (from 32 s) sit near 250000, in both channels. In blocks 800 to 819 only the second
    // channel is disturbed, with steps of 0, 150 and 300.
    for (int b = 0; b < 1200; ++b) {
        double block[2][16];
        for (int i = 0; i < 16; ++i) {
            double x = n.next(16 * b + i);
            if (b >= 200 && b < 260) x += (i % 2) ? 800.0 : -800.0;
            if (b >= 500 && b < 540) x = 250000.0 + x;
            block[0][i] = x;
            block[1][i] = b >= 800 && b < 820 ? 150.0 * (i % 3) : 0.75 * x;
        }
        const std::string l = "b" + std::to_string(b);
        r.put(l + ".point", sleep_detect(block));
        const int flags[] = {cfg_s.sqd_flag, cfg_s.poor_signal_flag, cfg_s.bad_flag};
        r.put_all(l + ".flags", flags, 3);
    }
    put_spindle(r);
}

void parts(Recorder &r) {
    Night n;
    std::vector<double> x(512);
    for (int i = 0; i < 512; ++i) x[static_cast<size_t>(i)] = n.next(i);

    r.entry("eeg_detect_s");
    r.begin("blocks");
    double block[16];
    // Block 0 is ordinary signal, 1 is wholly at a high level, 2 only in its first nine samples, 3
    // has a single jump at sample 8, and 4 is passed with length 0.
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 16; ++i) {
            block[i] = x[static_cast<size_t>(16 * k + i)];
            if (k == 1) block[i] = 202000.0 + i;
            if (k == 2 && i < 9) block[i] = 202000.0;
            if (k == 3 && i == 8) block[i] += 1500.0;
        }
        r.put("code", eeg_detect_s(block, k == 4 ? 0 : 16));
    }

    r.entry("cal_rms_s.cal_std_s.median_s");
    for (int len : {0, 1, 2, 15, 16, 180, 512}) {
        r.begin("len" + std::to_string(len));
        r.put("rms", cal_rms_s(x.data(), len));
        r.put("std", cal_std_s(x.data(), len));
        r.put("median", median_s(x.data(), len));
    }

    r.entry("prctile_c.sort_ascend_s");
    r.begin("values180");
    std::vector<double> v(x.begin(), x.begin() + 180);
    // The two zeros compare equal but differ in their bits, so the sorted output also pins down
    // how equal values are ordered.
    v[17] = -0.0;
    v[18] = 0.0;
    v[40] = v[41];
    for (int p : {20, 80, 50}) r.put("p" + std::to_string(p), prctile_c(v.data(), p));
    // NaN goes in after the percentiles, so they are taken without it and the sort is tested with
    // it.
    v[60] = __builtin_nan("");
    sort_ascend_s(v.data(), 180);
    r.put_all("sorted", v.data(), 180);

    r.entry("sosfilt_s.alg_fft_sleep_s.kfft_sleep_s");
    r.begin("window");
    double Y[3][18];
    const double zf[3][2] = {{1.5, -2.0}, {0.25, 3.0}, {-1.0, 0.5}};
    // The filter starts from nonzero states. Its 3 by 18 output is recorded row by row, so
    // sosfilt_s[20] is Y[1][2].
    sosfilt_s(filt1_sos_s, x.data(), Y, zf, 2);
    r.put_all("sosfilt_s", &Y[0][0], 54);
    // The transform overwrites its argument, so it gets a copy and x stays intact for the next
    // one.
    std::vector<double> w = x;
    alg_fft_sleep_s(w.data());
    r.put_all("alg_fft_sleep_s", w.data(), 512);
    std::vector<double> pr = x, pi(512, 0.0), fr(512), fi(512);
    // 512 is 2 to the power 9, and the zero imaginary part makes the input real. The input arrays
    // are recorded too, so whatever the call leaves in them is compared.
    kfft_sleep_s(pr.data(), pi.data(), 512, 9, fr.data(), fi.data());
    r.put_all("pr", pr.data(), 512);
    r.put_all("pi", pi.data(), 512);
    r.put_all("fr", fr.data(), 512);
    r.put_all("fi", fi.data(), 512);
}

}  // namespace

// night and bad_stretch only begin cases, so their shared entry must be opened here. parts opens
// its own.
void sleep_family(Recorder &r) {
    r.family("sleep");
    r.entry("sleep_detect");
    night(r);
    bad_stretch(r);
    parts(r);
}
}  // namespace conformance
