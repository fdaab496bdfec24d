// gen-recording: writes a synthetic two-channel forehead recording of any length and rate
// as EDF or CSV, the same bytes on every platform (integer arithmetic and IEEE basic
// operations only), for the replay's long-recording tests and benchmarks.
//
// The signal, in tenths of a microvolt: alpha (10 Hz) that waxes and wanes over minutes
// as with eyes closed and open, theta (6 Hz), beta (21 Hz), slow drift and noise, and every
// 17 minutes 20 seconds of a loose electrode: FP8 flat, FP7 swinging at the rails.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTable = 4096;  // sine table entries per cycle

// sin(2 pi k / kTable) by the Chebyshev recurrence from one stored constant.
std::vector<double> sine_table() {
    const double c = 0.99999882345170190993;  // cos(2 pi / 4096)
    std::vector<double> s(kTable);
    s[0] = 0.0;
    s[1] = 0.0015339801862847656;  // sin(2 pi / 4096)
    for (std::size_t k = 1; k + 1 < kTable; ++k) s[k + 1] = 2.0 * c * s[k] - s[k - 1];
    return s;
}

uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Generator {
    long rate;
    std::vector<double> table = sine_table();
    uint64_t noise = 0x2545F4914F6CDD1Dull;
    double drift[2] = {0, 0};
    long long i = 0;

    double wave(double hz, double phase0) const {
        double cycles = static_cast<double>(i) * hz / static_cast<double>(rate) + phase0;
        double frac = cycles - static_cast<double>(static_cast<long long>(cycles));
        return table[static_cast<std::size_t>(frac * static_cast<double>(kTable)) % kTable];
    }
    // Both channels' next sample in tenths of a microvolt, within +-32767.
    void next(int out[2]) {
        const long long second = i / rate;
        const long long minute = second / 60;
        const double alpha = (minute / 2) % 2 == 0 ? 120.0 : 320.0;  // eyes open, closed
        const bool artefact = second % 1020 < 20 && second >= 1020;
        for (int c = 0; c < 2; ++c) {
            double r = static_cast<double>(splitmix64(noise) >> 11) * 0x1.0p-53 - 0.5;
            drift[c] = 0.999 * drift[c] + 4.0 * r;
            double v = alpha * wave(10.0, 0.1 * c) + 80.0 * wave(6.0, 0.3) +
                       40.0 * wave(21.0, 0.7 * c) + drift[c] + 60.0 * r;
            if (artefact) v = c == 0 ? 40000.0 * wave(1.5, 0.0) : 0.0;
            long d = static_cast<long>(v + (v < 0 ? -0.5 : 0.5));
            out[c] = static_cast<int>(d > 32767 ? 32767 : d < -32767 ? -32767 : d);
        }
        ++i;
    }
};

void field(std::FILE *f, const std::string &text, std::size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    std::fwrite(s.data(), 1, width, f);
}

// EDF: two signals Fp1 and Fp2 in microvolts, data records of `record_seconds` (the same
// samples whatever their length); with `fp8` (another rate) Fp2 comes from that generator,
// else both from `g`.
void write_edf(std::FILE *f, Generator &g, Generator *fp8, long long seconds,
               long long record_seconds) {
    const long rate[2] = {static_cast<long>(g.rate * record_seconds),
                          static_cast<long>((fp8 ? fp8->rate : g.rate) * record_seconds)};
    field(f, "0", 8);
    field(f, "X X X synthetic", 80);
    field(f, "Startdate 01-JAN-2026 X X gen-recording", 80);
    field(f, "01.01.26", 8);
    field(f, "00.00.00", 8);
    field(f, std::to_string(256 * 3), 8);
    field(f, "", 44);
    field(f, std::to_string(seconds / record_seconds), 8);
    field(f, std::to_string(record_seconds), 8);
    field(f, "2", 4);
    const char *labels[2] = {"Fp1", "Fp2"};
    for (const char *l : labels) field(f, l, 16);
    for (int c = 0; c < 2; ++c) field(f, "AgAgCl electrode", 80);
    for (int c = 0; c < 2; ++c) field(f, "uV", 8);
    for (int c = 0; c < 2; ++c) field(f, "-3276.7", 8);
    for (int c = 0; c < 2; ++c) field(f, "3276.7", 8);
    for (int c = 0; c < 2; ++c) field(f, "-32767", 8);
    for (int c = 0; c < 2; ++c) field(f, "32767", 8);
    for (int c = 0; c < 2; ++c) field(f, "", 80);
    for (int c = 0; c < 2; ++c) field(f, std::to_string(rate[c]), 8);
    for (int c = 0; c < 2; ++c) field(f, "", 32);
    std::vector<unsigned char> record(static_cast<std::size_t>(2 * (rate[0] + rate[1])));
    auto put = [&record](long at, int v) {
        record[static_cast<std::size_t>(2 * at)] = static_cast<unsigned char>(v & 0xFF);
        record[static_cast<std::size_t>(2 * at + 1)] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    for (long long s = 0; s < seconds / record_seconds; ++s) {
        int v[2];
        for (long k = 0; k < rate[0]; ++k) {
            g.next(v);
            put(k, v[0]);
            if (!fp8) put(rate[0] + k, v[1]);
        }
        for (long k = 0; fp8 && k < rate[1]; ++k) {
            fp8->next(v);
            put(rate[0] + k, v[1]);
        }
        std::fwrite(record.data(), 1, record.size(), f);
    }
}

void put_tenths(std::string &out, int v) {
    if (v < 0) out += '-';
    int a = v < 0 ? -v : v;
    out += std::to_string(a / 10);
    out += '.';
    out += static_cast<char>('0' + a % 10);
}

// CSV: a time column in seconds (four decimals) and the two channels in microvolts.
void write_csv(std::FILE *f, Generator &g, long long seconds) {
    std::fputs("time,Fp1,Fp2\n", f);
    std::string line;
    const long long n = seconds * g.rate;
    for (long long i = 0; i < n; ++i) {
        int v[2];
        g.next(v);
        long long t = i * 10000 / g.rate;  // in units of 0.1 ms, truncated as exports do
        line = std::to_string(t / 10000) + ".";
        std::string frac = std::to_string(t % 10000);
        line += std::string(4 - frac.size(), '0') + frac;
        line += ',';
        put_tenths(line, v[0]);
        line += ',';
        put_tenths(line, v[1]);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
}

}  // namespace

int main(int argc, char **argv) {
    long long record_seconds = 1;  // EDF's data records
    if (argc == 7 && std::strcmp(argv[1], "--record-seconds") == 0) {
        record_seconds = std::atoll(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: gen-recording [--record-seconds N] edf|csv SECONDS "
                     "RATE[,FP8_RATE] OUTPUT\n");
        return 2;
    }
    const std::string format = argv[1];
    const long long seconds = std::atoll(argv[2]);
    const long rate = std::atol(argv[3]);
    const char *comma = std::strchr(argv[3], ',');
    const long fp8_rate = comma ? std::atol(comma + 1) : rate;  // EDF only
    if ((format != "edf" && format != "csv") || seconds <= 0 || rate <= 0 || rate > 100000 ||
        fp8_rate <= 0 || fp8_rate > 100000 || (comma && format != "edf") || record_seconds <= 0 ||
        record_seconds > 10000 || seconds % record_seconds != 0) {
        std::fprintf(stderr,
                     "gen-recording: needs edf or csv, seconds > 0, rates to 100000 (a second "
                     "one for EDF only), records of 1 to 10000 s that divide the seconds\n");
        return 2;
    }
    std::FILE *f = std::fopen(argv[4], "wb");
    if (!f) {
        std::fprintf(stderr, "gen-recording: %s: %s\n", argv[4], std::strerror(errno));
        return 2;
    }
    Generator g{rate}, fp8{fp8_rate};
    if (format == "edf")
        write_edf(f, g, comma ? &fp8 : nullptr, seconds, record_seconds);
    else
        write_csv(f, g, seconds);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "gen-recording: %s: write error\n", argv[4]);
        return 2;
    }
    return 0;
}
