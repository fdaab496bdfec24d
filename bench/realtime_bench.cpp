// Ten headsets through get_algorithm_result, blocks interleaved slot by slot
// as they arrive (windows included whenever they fall due), against the two
// parts of its cost measured in the same run: the slot exchange alone
// (global_get + global_save) and one alg_fft, with the window's transforms on
// the widest vectors the processor has, on 256-bit vectors and on the
// portable form; one 512-point kfft alone; the two real-time filters of one
// block alone; the time-domain quality tests and the correlation of one
// window; and the uncontended state lock that every real-time Java call
// takes.
//
//   build/bench/bench_realtime_bench
// prints, after the table, the per-block cost as a multiple of each part and
// the lock's cost as a share of a block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "cpu_time_reporter.h"
#include "dsp/fft.h"
#include "dsp/sosfilt.h"
#include "dsp/vector_width.h"
#include "realtime/realtime_internal.h"
#include "slots/slots_internal.h"
#include "support/vector_widths.h"
#include "wrap_alg_rms_real/state_lock.h"

namespace {

constexpr int kSlots = ALG_SLOTS;
constexpr int kBlocksPerSlot = 2048;  // about 4 minutes per headset, then repeated
constexpr double kBlockSeconds = ALG_BLOCK / 250.0;
constexpr double kPi = 3.14159265358979323846;

// Per slot, consecutive 58-value blocks of noise plus a 10 Hz alpha rhythm.
struct Streams {
    std::vector<double> values;
    Streams() : values(static_cast<size_t>(kSlots) * kBlocksPerSlot * 2 * ALG_BLOCK) {
        uint32_t seed = 2024;
        for (int s = 0; s < kSlots; ++s)
            for (int b = 0; b < kBlocksPerSlot; ++b)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < ALG_BLOCK; ++i) {
                        seed = seed * 1664525u + 1013904223u;
                        const double noise = ((seed >> 8) / 16777216.0 - 0.5) * 30.0;
                        const double t = (b * ALG_BLOCK + i) / 250.0;
                        at(s, b)[c * ALG_BLOCK + i] =
                            noise + 20.0 * std::sin(2 * kPi * 10.0 * t + s + 1.3 * c);
                    }
    }
    double *at(int slot, int block) {
        return &values[(static_cast<size_t>(slot) * kBlocksPerSlot + static_cast<size_t>(block)) *
                       2 * ALG_BLOCK];
    }
};

Streams &streams() {
    static Streams s;
    return s;
}

void ten_slots(benchmark::State &state, alg::dsp::VectorWidth widest) {
    const widths::Limit limit(widest);
    Streams &in = streams();
    initAll();
    long block = 0, windows = 0, good = 0;
    for (auto _ : state) {
        const int slot = static_cast<int>(block % kSlots);
        const int b = static_cast<int>((block / kSlots) % kBlocksPerSlot);
        const algorithmTarget r = get_algorithm_result(in.at(slot, b), slot);
        benchmark::DoNotOptimize(r);
        windows += r.sqdValid;
        good += r.isValid;
        ++block;
    }
    // Seconds of one headset's data per second of processing, and the same for
    // ten headsets served together.
    state.counters["data_s_per_s"] =
        benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rt_factor_10"] =
        benchmark::Counter(kBlockSeconds / kSlots, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["good_windows_pct"] =
        windows ? 100.0 * static_cast<double>(good) / static_cast<double>(windows) : 0;
}

// The window's transforms on the widest vectors the processor has (512 or
// 256 bits, else as the next ones), on 256-bit vectors, and on the portable
// two-lane form.
void BM_GetAlgorithmResultTenSlots(benchmark::State &state) {
    ten_slots(state, alg::dsp::VectorWidth::avx512);
}
BENCHMARK(BM_GetAlgorithmResultTenSlots);
void BM_GetAlgorithmResultTenSlotsAvx2(benchmark::State &state) {
    ten_slots(state, alg::dsp::VectorWidth::avx2);
}
BENCHMARK(BM_GetAlgorithmResultTenSlotsAvx2);
void BM_GetAlgorithmResultTenSlotsPortable(benchmark::State &state) {
    ten_slots(state, alg::dsp::VectorWidth::portable);
}
BENCHMARK(BM_GetAlgorithmResultTenSlotsPortable);

void BM_SlotExchange(benchmark::State &state) {
    int slot = 0;
    for (auto _ : state) {
        global_get(&cfg, &cfg_time_step, alg::slot_cfg_of(slot), alg::slot_window_of(slot),
                   alg::slot_buffer_of(slot));
        global_save(&cfg, &cfg_time_step, alg::slot_cfg_of(slot), alg::slot_window_of(slot),
                    alg::slot_buffer_of(slot));
        benchmark::ClobberMemory();
        slot = (slot + 1) % kSlots;
    }
}
BENCHMARK(BM_SlotExchange);

void BM_AlgFft(benchmark::State &state) {
    double data[2][ALG_WINDOW], feat[2][ALG_WINDOW];
    const double *x = streams().at(0, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ALG_WINDOW; ++i) data[c][i] = x[i % (2 * ALG_BLOCK)] + c;
    for (auto _ : state) {
        alg_fft(data, feat);
        benchmark::DoNotOptimize(feat);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AlgFft);

// Filter 1 and filter 2 on its output, both channels of one block, carrying
// their state from block to block over one headset's stream: on the wider
// vectors where the processor has them, and on the portable form.
void filter_chain(benchmark::State &state, alg::dsp::VectorWidth widest) {
    const widths::Limit limit(widest);
    decltype(filt1_zf) z1 = {};
    decltype(filt2_zf) z2 = {};
    double y1[2][ALG_BLOCK], y2[2][ALG_BLOCK];
    double *const out1[2] = {y1[0], y1[1]}, *const out2[2] = {y2[0], y2[1]};
    int b = 0;
    for (auto _ : state) {
        const auto *in = reinterpret_cast<const double(*)[ALG_BLOCK]>(streams().at(0, b));
        alg::filter_chain(filt1_sos, z1, &filt2_sos, z2, in, out1, out2);
        benchmark::DoNotOptimize(y2);
        benchmark::ClobberMemory();
        b = (b + 1) % kBlocksPerSlot;
    }
}
void BM_FilterChain(benchmark::State &state) { filter_chain(state, alg::dsp::VectorWidth::avx512); }
BENCHMARK(BM_FilterChain);
void BM_FilterChainPortable(benchmark::State &state) {
    filter_chain(state, alg::dsp::VectorWidth::portable);
}
BENCHMARK(BM_FilterChainPortable);
// Raw windows of one headset as the real-time tests read them: each channel's
// stream in consecutive 512-sample windows.
struct Windows {
    static constexpr int kCount = 64;
    std::vector<double> values;
    Windows() : values(static_cast<size_t>(kCount) * ALG_WINDOW) {
        for (int w = 0; w < kCount; ++w)
            for (int i = 0; i < ALG_WINDOW; ++i) {
                const int n = (w / 2) * ALG_WINDOW + i, c = w % 2;
                values[static_cast<size_t>(w * ALG_WINDOW + i)] =
                    streams().at(0, n / ALG_BLOCK)[c * ALG_BLOCK + n % ALG_BLOCK];
            }
    }
    const double *at(int w) const { return &values[static_cast<size_t>(w) * ALG_WINDOW]; }
};

// The time-domain quality tests of one raw window (the interference test's
// transform not included).
void BM_TimeDomainCode(benchmark::State &state) {
    const Windows windows;
    int w = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(alg::time_domain_code(windows.at(w), 0));
        w = (w + 1) % Windows::kCount;
    }
}
BENCHMARK(BM_TimeDomainCode);

// The correlation of a window's two channels.
void BM_WindowCorr(benchmark::State &state) {
    const Windows windows;
    int w = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(alg::window_corr(windows.at(w), windows.at(w + 1)));
        w = (w + 2) % Windows::kCount;
    }
}
BENCHMARK(BM_WindowCorr);

// Taken and released by one thread: the cost every algorithm call pays.
void BM_StateLockUncontended(benchmark::State &state) {
    for (auto _ : state) {
        const alg::StateLock lock(alg::StateFamily::realtime);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StateLockUncontended);

// One exported 512-point kfft, its input restored before every call (kfft
// leaves the moduli and the twiddle table in its input arrays).
void BM_Kfft512(benchmark::State &state) {
    double re[ALG_WINDOW], pr[ALG_WINDOW], pi[ALG_WINDOW], fr[ALG_WINDOW], fi[ALG_WINDOW];
    const double *x = streams().at(0, 0);
    for (int i = 0; i < ALG_WINDOW; ++i) re[i] = x[i % (2 * ALG_BLOCK)];
    for (auto _ : state) {
        for (int i = 0; i < ALG_WINDOW; ++i) {
            pr[i] = re[i];
            pi[i] = 0.0;
        }
        kfft(pr, pi, ALG_WINDOW, alg::dsp::log2_of(ALG_WINDOW), fr, fi);
        benchmark::DoNotOptimize(pr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Kfft512);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double block = reporter.ns["BM_GetAlgorithmResultTenSlots"];
    const double portable = reporter.ns["BM_GetAlgorithmResultTenSlotsPortable"];
    const double exchange = reporter.ns["BM_SlotExchange"];
    const double fft = reporter.ns["BM_AlgFft"];
    const double lock = reporter.ns["BM_StateLockUncontended"];
    if (block > 0 && exchange > 0 && fft > 0)
        std::printf(
            "per block: %.0f ns = %.2f x slot exchange (%.0f ns) = %.2f x alg_fft (%.0f ns)\n",
            block, block / exchange, exchange, block / fft, fft);
    const double avx2 = reporter.ns["BM_GetAlgorithmResultTenSlotsAvx2"];
    const char *const widths[] = {"the portable form (no wider vectors on this processor)",
                                  "256-bit vectors", "512-bit vectors"};
    if (block > 0) std::printf("  (on %s)\n", widths[static_cast<int>(alg::dsp::vector_width())]);
    if (avx2 > 0 && exchange > 0)
        std::printf("per block, at most 256-bit vectors: %.0f ns = %.2f x slot exchange\n", avx2,
                    avx2 / exchange);
    if (portable > 0 && exchange > 0)
        std::printf("per block, portable form: %.0f ns = %.2f x slot exchange\n", portable,
                    portable / exchange);
    if (block > 0 && lock > 0)
        std::printf("state lock: %.1f ns = %.2f %% of a block\n", lock, 100.0 * lock / block);
    if (reporter.ns["BM_FilterChain"] > 0 && block > 0)
        std::printf(
            "both filters of a block: %.0f ns = %.1f %% of a block (portable form %.0f ns)\n",
            reporter.ns["BM_FilterChain"], 100.0 * reporter.ns["BM_FilterChain"] / block,
            reporter.ns["BM_FilterChainPortable"]);
    if (reporter.ns["BM_Kfft512"] > 0)
        std::printf("one 512-point kfft: %.0f ns\n", reporter.ns["BM_Kfft512"]);
    benchmark::Shutdown();
}
