// An overnight recording (8 hours, 450,000 blocks of 16 samples per channel)
// through sleep_detect, in one run: the library alone, and the library with,
// at every median the detector takes, the same median on the literal exchange
// sort, which must give the very value the detector used. The second run's
// time is the night on the literal median (plus the library's own medians).
//
//   build/bench/bench_sleep_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg_algorithm.h"
#include "sleep/sleep_internal.h"
#include "support/exchange_sort.h"

namespace {

constexpr int kRate = 250;
constexpr int kBlocks = 8 * 3600 * kRate / 16;  // 450,000
constexpr int kPrefix = 10 * 60 * kRate;        // samples generated once
constexpr int kLoop = 2 * 60 * kRate;           // the last two minutes, repeated
constexpr double kPi = 3.14159265358979323846;

// Ten minutes of a synthetic night: 30 Hz power that falls over the first
// minutes, alpha, noise, and from minute 7 a 13 Hz spindle of 1.2 s every 10 s.
struct Recording {
    std::vector<double> fp7, fp8;
    Recording() : fp7(kPrefix), fp8(kPrefix) {
        uint32_t seed = 12345;
        for (int n = 0; n < kPrefix; ++n) {
            const double t = n / static_cast<double>(kRate);
            seed = seed * 1664525u + 1013904223u;
            const double noise = (seed >> 8) / 16777216.0 - 0.5;
            const double beta = t < 180 ? 6.0 - t / 60 : 3.0;
            double x = beta * std::sin(2 * kPi * 30 * t) + 8 * std::sin(2 * kPi * 9 * t) + noise;
            const double in_cycle = std::fmod(t, 10.0);
            if (t > 420 && in_cycle < 1.2) x += 25 * std::sin(2 * kPi * 13 * t);
            fp7[static_cast<size_t>(n)] = x;
            fp8[static_cast<size_t>(n)] = 0.8 * x;
        }
    }
    // Sample n of the endless recording: the prefix, then its last two minutes over and over.
    size_t index(long n) const {
        if (n < kPrefix) return static_cast<size_t>(n);
        return static_cast<size_t>(kPrefix - kLoop + (n - kPrefix) % kLoop);
    }
};

const Recording &recording() {
    static const Recording r;
    return r;
}

void clear_detector() { alg_reset(); }

struct Outcome {
    int sleep_point = 0;
    struct_cfg_spindle spindle{};
    double seconds = 0;
    long medians = 0, mismatches = 0;
};
Outcome outcomes[2];

// After a block: when the detector took a median, take it again literally and
// compare. The threshold is renewed on the blocks that leave count at 1; the
// band median on the spectral steps (psd_timer 1) with a full median history.
void literal_medians(double previous_psd_high, Outcome &out) {
    using namespace alg::sleep;
    const struct_cfg_spindle &sp = cfg_spindle;
    if (sp.spindle_rms_catch[0] != 0 && cfg_s.count == 1) {
        ++out.medians;
        if (1.5 * oracle::median(sp.spindle_rms_catch, kRmsCatch) != sp.rms_base) ++out.mismatches;
    }
    if (cfg_s.psd_timer == 1 && sp.psd_high != previous_psd_high && sp.psd_med_catch[0] != 0) {
        ++out.medians;
        if (oracle::median(sp.psd_med_catch, kPsdMedCatch) != sp.psd_high) ++out.mismatches;
    }
}

void BM_Night(benchmark::State &state, bool literal, int slot) {
    const Recording &rec = recording();
    for (auto _ : state) {
        clear_detector();
        double block[2][16];
        int point = 0;
        for (long b = 0; b < kBlocks; ++b) {
            for (int j = 0; j < 16; ++j) {
                const size_t i = rec.index(b * 16 + j);
                block[0][j] = rec.fp7[i];
                block[1][j] = rec.fp8[i];
            }
            const double psd_high = cfg_spindle.psd_high;
            point = sleep_detect(block);
            if (literal) literal_medians(psd_high, outcomes[slot]);
        }
        benchmark::DoNotOptimize(point);
        outcomes[slot].sleep_point = point;
        std::memcpy(&outcomes[slot].spindle, &cfg_spindle, sizeof cfg_spindle);
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        8.0 * 3600 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sleep_point"] = outcomes[slot].sleep_point;
}

void BM_NightLibraryMedian(benchmark::State &state) { BM_Night(state, false, 0); }
void BM_NightLiteralMedian(benchmark::State &state) { BM_Night(state, true, 1); }

BENCHMARK(BM_NightLibraryMedian)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_NightLiteralMedian)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Keeps the real time per run of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const int slot = run.benchmark_name().find("Literal") != std::string::npos ? 1 : 0;
            outcomes[slot].seconds = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (outcomes[0].seconds <= 0 || outcomes[1].seconds <= 0) return 0;
    const bool same =
        outcomes[0].sleep_point == outcomes[1].sleep_point && outcomes[1].mismatches == 0 &&
        std::memcmp(&outcomes[0].spindle, &outcomes[1].spindle, sizeof(struct_cfg_spindle)) == 0;
    std::printf(
        "sleep point %d; literal / library median: %.1fx; %ld medians, %ld differ from the "
        "literal; detector states %s\n",
        outcomes[0].sleep_point, outcomes[1].seconds / outcomes[0].seconds, outcomes[1].medians,
        outcomes[1].mismatches, same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}
