// The XDF reader on files built from fields rather than bytes: stream headers of chosen
// formats, counts, rates and labels (lying ones among them), samples chunks with stamps that
// run on, jitter, repeat, are missing or are any double, counts that disagree with the
// chunk, clock offsets, boundaries, footers, second headers of an id, chunks of unknown tags
// and files cut anywhere. Every file is read or refused with a message, never a crash; what
// is read has two channels of the same length of finite samples, and a short replay of it
// runs through the library.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "fuzz_input.h"
#include "reading/input_options.h"
#include "streaming/analysis.h"
#include "support/whole_recording.h"
#include "support/xdf_writer.h"

namespace {

constexpr std::size_t kMaxFile = 1u << 16;  // larger files add nothing but time
constexpr std::size_t kMaxReplay = 1200;    // samples replayed: the first windows and reports

using xdftest::Writer;

const std::string &scratch_file() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-xdf-XXXXXX";
        int fd = mkstemp(&name[0]);
        if (fd < 0) std::abort();
        close(fd);
        return name;
    }();
    return path;
}

template <std::size_t N>
const char *pick(fuzz::Input &in, const char *const (&from)[N]) {
    return from[in.byte() % N];
}

struct Declared {
    xdftest::Stream stream;
    int width;  // bytes of a value
    int channels;
};

Declared declare(fuzz::Input &in) {
    static const char *const kFormats[] = {"float32", "double64", "int8",  "int16",
                                           "int32",   "int64",    "string"};
    static const char *const kCounts[] = {"2", "3", "1", "0", "65537", "4294967298", "+2", " 2 "};
    static const char *const kRates[] = {"250",   "256", "0",   "1000", "0xFA",
                                         "250Hz", "nan", "1e9", "64",   "63.9"};
    static const char *const kLabels[] = {"Fp1", "Fp2", "AF7", "AF8", "X", ""};
    static const char *const kUnits[] = {"uV", "mV", "V", "g", ""};
    static const int kWidths[] = {4, 8, 1, 2, 4, 8, 0};
    const int format = in.byte() % 7;
    Declared d;
    d.stream.id = in.byte() % 4;
    d.stream.name = pick(in, kLabels);
    d.stream.type = in.byte() % 4 ? "EEG" : "Markers";
    d.stream.format = kFormats[format];
    d.stream.channel_count = pick(in, kCounts);
    d.stream.nominal_srate = pick(in, kRates);
    d.stream.rate = std::atof(d.stream.nominal_srate.c_str());
    d.stream.unit = pick(in, kUnits);
    d.channels = 1 + in.byte() % 4;  // the values each sample holds, whatever the header says
    for (int c = 0; c < d.channels; ++c) d.stream.labels.push_back(pick(in, kLabels));
    d.width = kWidths[format] ? kWidths[format] : 1;
    return d;
}

// A samples chunk: its count true or not, each sample's stamp chosen, its values raw bytes.
std::string samples(fuzz::Input &in, const Declared &d, double &clock) {
    const std::size_t n = in.byte() % 48;
    const int lie = in.byte() % 8 == 0 ? static_cast<int8_t>(in.byte()) : 0;
    const std::size_t claimed = static_cast<std::size_t>(std::max<long>(0, long(n) + lie));
    std::string c = Writer::id(d.stream.id) + Writer::count(claimed);
    const double period = d.stream.rate > 0 && d.stream.rate < 1e6 ? 1 / d.stream.rate : 0.004;
    const int how = in.byte();
    for (std::size_t k = 0; k < n; ++k) {
        const int stamp = (how >> (2 * (k % 4))) & 3;  // a pattern that repeats over a chunk
        double t = clock + period + static_cast<int8_t>(in.byte()) * 1e-4;  // jitter
        if (stamp == 2) t = clock;                                          // shared
        if (stamp == 3 && in.byte() % 16 == 0) t = in.raw_double();         // anything
        clock = std::isfinite(t) ? t : clock + period;
        if (stamp == 0)
            c += '\0';
        else
            c += '\x08' + Writer::le(Writer::bits(t), 8);
        for (int v = 0; v < d.channels * d.width; ++v) c += static_cast<char>(in.byte());
    }
    return c;
}

std::string build(fuzz::Input &in) {
    Writer w;
    std::vector<Declared> streams;
    const int declared = 1 + in.byte() % 3;
    for (int i = 0; i < declared; ++i) {
        streams.push_back(declare(in));
        w.header(streams.back().stream);
    }
    double clock = 1000;
    while (in.remaining() > 0 && w.size() < kMaxFile) {
        const Declared &d = streams[in.byte() % streams.size()];
        switch (in.byte() % 8) {
            case 0:
            case 1:
            case 2:
                w.chunk(3, samples(in, d, clock));
                break;
            case 3:
                w.clock_offset(d.stream, clock, static_cast<int8_t>(in.byte()) * 0.01);
                break;
            case 4:
                w.boundary();
                break;
            case 5:
                w.footer(d.stream);
                break;
            case 6:
                w.header(in.byte() % 4 ? d.stream : declare(in).stream);
                break;
            default: {  // a chunk of any tag and content
                const std::uint16_t tag = in.u16();
                std::string c;
                for (int k = in.byte() % 24; k > 0; --k) c += static_cast<char>(in.byte());
                w.chunk(tag, c);
            }
        }
    }
    return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > kMaxFile) return 0;
    fuzz::Input in(data, size);
    const int how = in.byte();
    std::string file = build(in);
    if (how & 1) file.resize(file.size() - std::min<std::size_t>(file.size(), in.byte()));
    const std::string &path = scratch_file();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!file.empty() && std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
    std::fclose(f);

    static const long kFill[] = {0, 4, 1000, 0};
    replay::InputOptions options;
    options.fill_gaps = kFill[(how >> 1) & 3];
    if (how & 8) options.stream = how & 16 ? "Fp1" : "AF7";
    replay::read_and_replay_or_refuse(path, options, kMaxReplay);
    return 0;
}
