// The library's correctly rounded log10 against the platform's, on the same
// inputs in one run: values spread like the band powers and ratios the library
// takes logarithms of, and values over every binade.
//
//   build/bench/bench_math_bench
// prints, after the table, the cost per call of each and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "alg_numeric.h"
#include "cpu_time_reporter.h"
#include "math/cr_math.h"

namespace {

constexpr size_t kInputs = 4096;

uint64_t next_random(uint64_t &state) {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Random doubles with a binary exponent in [lowest, lowest + span).
std::vector<double> inputs(int lowest, int span) {
    std::vector<double> x(kInputs);
    uint64_t state = 14;
    for (double &v : x) {
        const uint64_t r = next_random(state);
        const uint64_t e =
            static_cast<uint64_t>(1023 + lowest) + (r >> 52) % static_cast<uint64_t>(span);
        v = alg::double_of((e << 52) | (next_random(state) & ((uint64_t{1} << 52) - 1)));
    }
    return x;
}

const std::vector<double> &band_like() {  // 2^-20 .. 2^31: powers, ratios, near 1
    static const std::vector<double> x = inputs(-20, 51);
    return x;
}
const std::vector<double> &every_binade() {
    static const std::vector<double> x = inputs(-1022, 2046);
    return x;
}

template <double (*F)(double)>
void run(benchmark::State &state, const std::vector<double> &x) {
    for (auto _ : state) {
        double sum = 0;
        for (double v : x) sum += F(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

double platform_log10(double x) { return std::log10(x); }

void BM_Log10Module_BandLike(benchmark::State &s) { run<alg::math::log10>(s, band_like()); }
void BM_Log10Platform_BandLike(benchmark::State &s) { run<platform_log10>(s, band_like()); }
void BM_Log10Module_EveryBinade(benchmark::State &s) { run<alg::math::log10>(s, every_binade()); }
void BM_Log10Platform_EveryBinade(benchmark::State &s) { run<platform_log10>(s, every_binade()); }
BENCHMARK(BM_Log10Module_BandLike);
BENCHMARK(BM_Log10Platform_BandLike);
BENCHMARK(BM_Log10Module_EveryBinade);
BENCHMARK(BM_Log10Platform_EveryBinade);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *set : {"BandLike", "EveryBinade"}) {
        const double mine = reporter.ns[std::string("BM_Log10Module_") + set] / kInputs;
        const double platform = reporter.ns[std::string("BM_Log10Platform_") + set] / kInputs;
        if (mine > 0 && platform > 0)
            std::printf("%s: log10 %.2f ns per call, platform %.2f ns: %.2f x\n", set, mine,
                        platform, mine / platform);
    }
    benchmark::Shutdown();
}
