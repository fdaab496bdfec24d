// The report calls that take medians, on recording-length curves (7,200
// values: an hour at one index per half second; 57,600: a night), each in the
// library's form and in the literal form on the exchange sort, in one run.
// (rader_map and smooth_array spend their sorting time in outlier_pro.) Prints
// the literal/fast time ratios at the end and fails a benchmark whose two forms
// disagree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "support/exchange_sort.h"

namespace {

using Curve = std::vector<double>;

// A wandering theta/beta-ratio-like curve with spikes and repeated values.
Curve recording(size_t n) {
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> step(0.0, 0.01);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Curve c(n);
    double level = 0.5;
    for (size_t i = 0; i < n; ++i) {
        level += step(rng) - 0.01 * (level - 0.5);
        c[i] = unit(rng) < 0.01 ? level + 3.0 : std::round(level * 1000.0) / 1000.0;
    }
    return c;
}

// One report call on a fresh copy of the curve; the result as a vector to
// compare. Each call has its library form and its literal form: the same steps
// with the medians taken on the exchange sort.
using Call = Curve (*)(const Curve &in, bool literal);

Curve median_call(const Curve &in, bool literal) {
    const int len = static_cast<int>(in.size());
    return {literal ? oracle::median(in.data(), len) : median(in.data(), len)};
}

Curve outlier_call(const Curve &in, bool literal) {
    Curve dat = in;
    const int len = static_cast<int>(dat.size());
    const double med =
        literal ? oracle::outlier_pro(dat.data(), len) : outlier_pro(dat.data(), len);
    dat.push_back(med);
    return dat;
}

// focus_score_calculate of type 0, or its steps one by one.
Curve focus_call(const Curve &in, bool literal) {
    const int len = static_cast<int>(in.size());
    Curve score(in.size() + 3);
    focusStruct f{};
    if (literal) {
        map100_attention(in.data(), len, score.data());
        oracle::outlier_pro(score.data(), len);
        index_smooth(score.data(), len);
        index_report(score.data(), len, &f.mean, &f.max);
        f.rank = user_rank(oracle::median(in.data(), len));
    } else {
        double mean, max;
        int rank = 0;
        f = focus_score_calculate(in.data(), len, score.data(), &mean, &max, &rank, 0);
    }
    score[in.size()] = f.mean;
    score[in.size() + 1] = f.max;
    score[in.size() + 2] = f.rank;
    return score;
}

void run(benchmark::State &state, Call call, bool literal) {
    const Curve in = recording(static_cast<size_t>(state.range(0)));
    Curve result;
    for (auto _ : state) {
        result = call(in, literal);
        benchmark::DoNotOptimize(result.data());
    }
    if (literal) {
        const Curve fast = call(in, false);
        if (fast.size() != result.size() ||
            std::memcmp(fast.data(), result.data(), sizeof(double) * fast.size()) != 0)
            state.SkipWithError("fast and literal forms differ");
    }
}

void declare(const char *name, Call call) {
    for (bool literal : {false, true}) {
        const std::string full = std::string(name) + (literal ? "/literal" : "/fast");
        auto *b = benchmark::RegisterBenchmark(full.c_str(), run, call, literal);
        b->Arg(7200)->Arg(57600)->Unit(benchmark::kMillisecond);
        if (literal) b->Iterations(1);  // seconds per call at 57,600 values
    }
}

// Console output plus, at the end, the literal/fast ratio of each call and size.
// Names read "<call>/<fast|literal>/<size>[/iterations:1]".
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            const size_t form = name.find('/'), size = name.find('/', form + 1);
            const std::string key = name.substr(0, form) + " at " +
                                    name.substr(size + 1, name.find('/', size + 1) - size - 1);
            const bool literal = name.compare(form + 1, size - form - 1, "literal") == 0;
            (literal ? literal_ : fast_)[key] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nliteral / fast time ratio:\n");
        for (const auto &[key, fast] : fast_) {
            const auto literal = literal_.find(key);
            if (literal != literal_.end())
                std::printf("  %-34s %10.1f\n", key.c_str(), literal->second / fast);
        }
    }

  private:
    std::map<std::string, double> fast_, literal_;
};

}  // namespace

int main(int argc, char **argv) {
    declare("median", median_call);
    declare("outlier_pro", outlier_call);
    declare("focus_score_calculate", focus_call);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
