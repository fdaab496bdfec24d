// XDF input: a stream's samples replay exactly as the same samples written as CSV, in every
// sample format and unit; stream choice; time stamps as recorders write them, dropped samples
// refused or filled; broken files refused, naming the place.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "reading/input_options.h"
#include "streaming/analysis.h"
#include "support/whole_recording.h"
#include "support/xdf_writer.h"
#include "temp_dir.h"
#include "writing/summary.h"
#include "writing/windows_csv.h"

namespace {

using namespace replay;
using replaytest::slurp;
using replaytest::TempDir;

// Writes XDF files with the chunk writer into a temporary folder, reads them with read_recording
// and compares the result with the same samples read from a CSV, or compares the refusal text. The
// signal comes from wave, is cut to the stream's format by stored, and then goes both into the XDF
// chunks and, through g17, into the CSV, so both inputs start from the same doubles. Lab builds
// one file with dropped samples that two tests share. Comparisons of samples are exact, with no
// tolerance, so the CSV text must keep the full precision of a double.
std::string g17(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Channel values in a unit of `microvolts` each: waves of tens of microvolts.
double wave(int channel, std::size_t k, double rate, double microvolts) {
    // Seconds from the first sample, so a case at 160 Hz and one at 500 Hz sample the same curve.
    const double t = static_cast<double>(k) / rate;
    const double uv = channel == 0   ? 30 * std::sin(2 * M_PI * 10 * t)
                      : channel == 1 ? 20 * std::sin(2 * M_PI * 6 * t) + 5
                                     : 50 * std::cos(2 * M_PI * 3 * t);
    // Dividing by the size of the unit gives the number the stream holds: 30 microvolts is 0.03 in
    // mV (microvolts = 1e3) and 30000 in nV (1e-3). In a unit of 1 microvolt the peaks stay within
    // 50, which fits int8.
    return uv / microvolts;
}

// A value as the stream stores it (floats and integers lose what their format cannot hold).
double stored(const std::string &format, double v) {
    // The float is widened back to double, so the CSV gets the value the float really holds and
    // not the one before rounding.
    if (format == "float32") return static_cast<float>(v);
    if (format == "double64") return v;
    // Integer formats get a whole number here. The writer's own cast to an integer cuts off
    // fractions, so without this rounding the XDF would hold 29 where the CSV says 29.7.
    return std::round(v);
}

// The report of a recording as the tool prints and writes it, without the input's name.
std::string replay_text(const WholeRecording &rec) {
    reset_library();
    Replayed r;
    r.rec = rec;
    r.analysis = analyse(rec, "xdf-test");
    std::string text;
    for (const auto &row : summary_rows(r, true))
        if (row.first != "file" && row.first != "format")
            text += row.first + "=" + row.second + "\n";
    WindowsCsvWriter csv;
    r.analysis.windows.for_each([&csv](const Window &w) { csv.add(w); });
    return text + csv.finish();
}

void expect_same_samples(const WholeRecording &a, const WholeRecording &b) {
    ASSERT_EQ(a.length(), b.length());
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < a.length(); ++i)
            ASSERT_EQ(a.samples[c][i], b.samples[c][i]) << "channel " << c << " sample " << i;
}

// A string stream with nominal rate 0: it can never serve as samples, and its header comes first
// in the files that contain it.
const xdftest::Stream kMarkers{7, "Markers", "Markers", "string", 0, {"Marker"}, ""};
// Three channels but not of type EEG, so a reader that went by channel count alone would accept
// it.
const xdftest::Stream kAccel{3, "Motion", "Accelerometer", "float32", 50, {"X", "Y", "Z"}, "g"};

TEST(Xdf, ReplaysAsTheSameSamplesInCsv) {
    struct Case {
        const char *format, *unit;
        double microvolts, rate;  // per unit
    } cases[] = {
        {"float32", "microvolts", 1, 250}, {"double64", "mV", 1e3, 250},
        {"int16", "\xC2\xB5V", 1, 256},    {"int32", "nV", 1e-3, 500},
        {"int64", "uV", 1, 250},           {"int8", "uV", 1, 250},
        {"double64", "volts", 1e6, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " in " + c.unit);
        TempDir dir;
        const xdftest::Stream amp{1, "Amp", "EEG", c.format, c.rate, {"Cz", "AF7", "AF8"}, c.unit};
        xdftest::Writer w;
        w.header(kMarkers);
        w.header(amp);
        w.header(kAccel);
        const std::size_t n = static_cast<std::size_t>(20 * c.rate);
        std::string csv = "AF7,AF8\n";
        for (std::size_t first = 0; first < n; first += 100) {
            std::vector<std::vector<double>> rows;
            std::vector<double> stamps;
            for (std::size_t k = first; k < std::min(n, first + 100); ++k) {
                std::vector<double> row;
                for (int ch = 0; ch < 3; ++ch)
                    row.push_back(stored(c.format, wave(ch, k, c.rate, c.microvolts)));
                csv += g17(row[1] * c.microvolts) + "," + g17(row[2] * c.microvolts) + "\n";
                rows.push_back(row);
                // Every sample stamped in even chunks, only the first in odd ones.
                const bool stamped = (first / 100) % 2 == 0 || k == first;
                stamps.push_back(stamped ? 1234.5 + static_cast<double>(k) / c.rate : std::nan(""));
            }
            w.samples(amp, rows, stamps);
            w.samples(kAccel, {{0.1, 0.2, 0.98}}, {1234.5 + static_cast<double>(first) / c.rate});
            if (first % 1000 == 0) w.strings(kMarkers, {"beep"}, 1234.5);
            if (first == 500) {
                w.clock_offset(amp, 1240, -0.25);
                w.boundary();
            }
        }
        w.footer(amp);
        const std::string xdf = dir.path + "/lab.xdf";
        w.save(xdf);
        const std::string csv_path = dir.file("lab.csv", csv);

        WholeRecording x = read_recording(xdf, InputOptions());
        InputOptions at_rate;
        at_rate.rate = c.rate;
        WholeRecording v = read_recording(csv_path, at_rate);
        EXPECT_EQ(x.format, "XDF \"Amp\"");
        EXPECT_EQ(x.labels[0] + "/" + x.labels[1], "AF7/AF8");
        EXPECT_EQ(x.source_rate, c.rate);
        EXPECT_EQ(x.source_samples, n);
        expect_same_samples(x, v);
        EXPECT_EQ(replay_text(x), replay_text(v));
    }
}

// Stamps that jitter by up to 1.5 ms at 250 Hz (more than a difference of neighbouring stamps
// tolerates: two of them may be 7 ms apart), with `drops` samples from sample 2000 on dropped.
struct Lab {
    TempDir dir;
    std::vector<std::vector<double>> rows;  // every sample, dropped ones included
    std::string xdf;
    std::size_t last_chunk = 0;  // where the file's last chunk starts
    static constexpr std::size_t kDropped = 2000, kSamples = 6000;
    const std::size_t drops;

    explicit Lab(std::size_t n = 3) : drops(n) {
        const xdftest::Stream aux{2, "Aux", "EEG", "float32", 250, {"Fp1"}, "uV"};
        const xdftest::Stream amp{5, "Amp", "EEG", "float32", 250, {"Fp1", "Fp2"}, "uV"};
        xdftest::Writer w;
        w.header(kMarkers);
        w.header(aux);
        w.header(amp);
        for (std::size_t first = 0; first < kSamples; first += 50) {
            std::vector<std::vector<double>> chunk;
            std::vector<double> stamps;
            for (std::size_t k = first; k < first + 50; ++k) {
                // (A braced list of the two float values is miscompiled by g++ 12 at -O2.)
                std::vector<double> row;
                for (int c = 0; c < 2; ++c) row.push_back(stored("float32", wave(c, k, 250, 1)));
                rows.push_back(row);
                if (k >= kDropped && k < kDropped + drops) continue;
                chunk.push_back(row);
                stamps.push_back(50 + static_cast<double>(k) / 250 +
                                 0.0015 * std::sin(2.1 * static_cast<double>(k)));
            }
            w.samples(aux, {{1.0}}, {50 + static_cast<double>(first) / 250});
            last_chunk = w.size();
            w.samples(amp, chunk, stamps);
        }
        xdf = dir.path + "/two.xdf";
        w.save(xdf);
    }
    // The same samples as CSV, the dropped ones as empty cells.
    std::string csv() const {
        std::string text = "Fp1,Fp2\n";
        for (std::size_t k = 0; k < rows.size(); ++k)
            text += k >= kDropped && k < kDropped + drops
                        ? ",\n"
                        : g17(rows[k][0]) + "," + g17(rows[k][1]) + "\n";
        return dir.file("two.csv", text);
    }
};

std::string refusal(const std::string &path, const InputOptions &options) {
    try {
        read_recording(path, options);
    } catch (const Error &e) {
        return e.what();
    } catch (const std::bad_alloc &) {
        return "out of memory";
    }
    return "accepted";
}

TEST(Xdf, DroppedSamplesAreRefusedOrFilled) {
    for (std::size_t drops :
         {std::size_t{3},
          std::size_t{1}}) {  // one sample is a stamp two periods after the one before
        SCOPED_TRACE(drops);
        Lab lab(drops);
        InputOptions plain;
        // The stream of one channel is passed over; the drop is named by the time before it.
        EXPECT_EQ(refusal(lab.xdf, plain),
                  lab.xdf + ": stream \"Amp\": " + std::to_string(drops) +
                      " samples dropped after 7.996 s (--fill-gaps N fills gaps of up to N "
                      "samples)");
        InputOptions fewer;
        fewer.fill_gaps = static_cast<long>(drops) - 1;
        EXPECT_NE(refusal(lab.xdf, fewer).find(" samples dropped after 7.996 s"),
                  std::string::npos);

        InputOptions enough;
        enough.fill_gaps = static_cast<long>(drops);
        WholeRecording x = read_recording(lab.xdf, enough);
        WholeRecording v = read_recording(lab.csv(), enough);
        EXPECT_EQ(x.filled, 2 * drops);
        EXPECT_EQ(x.source_samples, Lab::kSamples);
        expect_same_samples(x, v);
    }
}

TEST(Xdf, StreamChoiceAndRefusedFiles) {
    Lab lab;
    auto with_stream = [](const char *name) {
        InputOptions o;
        o.stream = name;
        return o;
    };
    InputOptions filled = with_stream("Amp");
    filled.fill_gaps = 3;
    EXPECT_EQ(read_recording(lab.xdf, filled).format, "XDF \"Amp\"");
    struct Case {
        InputOptions options;
        std::string message;
    } cases[] = {
        {with_stream("Aux"), "stream \"Aux\": no frontal channel pair"},
        {with_stream("Markers"), "stream \"Markers\" holds string values, not samples"},
        {with_stream("EEG"),
         "no stream named \"EEG\"; streams: \"Markers\" (Markers, 1 channels), "
         "\"Aux\" (EEG, 1 channels), \"Amp\" (EEG, 2 channels)"},
    };
    for (const Case &c : cases)
        EXPECT_NE(refusal(lab.xdf, c.options).find(c.message), std::string::npos)
            << refusal(lab.xdf, c.options);

    // Cut inside a chunk, a wrong mark, and a file with no EEG stream of two channels.
    const std::string bytes = slurp(lab.xdf);
    const std::string cut = lab.dir.file("cut.xdf", bytes.substr(0, bytes.size() - 7));
    const std::string mark = lab.dir.file("mark.xdf", "XDF!" + bytes.substr(4));
    xdftest::Writer none;
    none.header(kAccel);
    const std::string motion = lab.dir.path + "/motion.xdf";
    none.save(motion);
    InputOptions as_xdf;
    as_xdf.format = "xdf";
    EXPECT_EQ(refusal(cut, filled), cut + ": not a readable XDF file (chunk at byte " +
                                        std::to_string(lab.last_chunk) +
                                        ": file ends inside the chunk)");
    EXPECT_EQ(refusal(mark, as_xdf),
              mark + ": not a readable XDF file (no XDF: mark at the start)");
    EXPECT_EQ(refusal(motion, InputOptions()),
              motion +
                  ": no EEG stream of two channels or more; streams: \"Motion\" "
                  "(Accelerometer, 3 channels)");
}

TEST(Xdf, IrregularStreamTakesItsRateFromTheStamps) {
    TempDir dir;
    const xdftest::Stream amp{1, "Amp", "EEG", "double64", 0, {"Fp1", "Fp2"}, "uV"};
    xdftest::Writer w;
    w.header(amp);
    std::vector<std::vector<double>> rows;
    std::vector<double> stamps;
    for (std::size_t k = 0; k < 2561; ++k) {
        rows.push_back({wave(0, k, 256, 1), wave(1, k, 256, 1)});
        stamps.push_back(10 + static_cast<double>(k) / 256);
    }
    w.samples(amp, rows, stamps);
    const std::string xdf = dir.path + "/irregular.xdf";
    w.save(xdf);
    WholeRecording x = read_recording(xdf, InputOptions());
    EXPECT_TRUE(x.rate_from_time);
    EXPECT_NEAR(x.source_rate, 256.0, 1e-9);  // 2560 steps over 10 s
    EXPECT_NEAR(static_cast<double>(x.length()), 2561 * 250.0 / 256.0, 1.0);
}

// Gaussian numbers that are the same with every standard library: Box-Muller over mt19937.
class Gauss {
  public:
    double next() {
        const double u1 = (static_cast<double>(gen_()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(gen_()) + 0.5) / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

  private:
    std::mt19937 gen_{20240611u};
};

// 30 s at 250 Hz from 5,000 s, stamped as a recorder does: one stamp for each run of samples
// with Gaussian jitter, the rest of the run sharing it or without a stamp.
struct Recorder {
    const char *what;
    double jitter;         // standard deviation of each stamp, seconds
    std::size_t run;       // samples per stamp
    bool unstamped;        // the run's other samples have no stamp (else they share it)
    bool stamp_last;       // the stamp is the time of the run's last sample (else its first)
    std::size_t drops;     // samples lost from 15 s on
    double late;           // the stamp of the sample at 10 s this much late
    bool first_unstamped;  // the first sample has no stamp
};

constexpr std::size_t kRecorded = 7500, kLostAt = 3750;

struct Recorded {
    std::string xdf, csv;  // the CSV of the samples in the file, lost ones as empty cells
};

Recorded record(const Recorder &r, const TempDir &dir) {
    const xdftest::Stream amp{1, "Amp", "EEG", "float32", 250, {"Fp1", "Fp2"}, "uV"};
    xdftest::Writer w;
    w.header(amp);
    Gauss gauss;
    std::string csv = "Fp1,Fp2\n";
    std::vector<std::vector<double>> rows;
    std::vector<double> stamps;
    double stamp = 0;
    for (std::size_t k = 0; k < kRecorded; ++k) {
        const std::size_t in_run = k % r.run;
        if (in_run == 0)
            stamp = 5000 + static_cast<double>(r.stamp_last ? k + r.run - 1 : k) / 250 +
                    r.jitter * gauss.next();
        std::vector<double> row;
        for (int c = 0; c < 2; ++c) row.push_back(stored("float32", wave(c, k, 250, 1)));
        if (k >= kLostAt && k < kLostAt + r.drops) {
            csv += ",\n";
            continue;
        }
        csv += g17(row[0]) + "," + g17(row[1]) + "\n";
        const bool carries = in_run == (r.stamp_last ? r.run - 1 : 0);
        double t = r.unstamped && !carries ? std::nan("") : stamp;
        if (k == 2500) t += r.late;
        if (k == 0 && r.first_unstamped) t = std::nan("");
        rows.push_back(row);
        stamps.push_back(t);
        if (rows.size() == 50) {
            w.samples(amp, rows, stamps);
            rows.clear();
            stamps.clear();
        }
    }
    if (!rows.empty()) w.samples(amp, rows, stamps);
    Recorded out{dir.path + "/" + r.what + ".xdf", dir.file(std::string(r.what) + ".csv", csv)};
    w.save(out.xdf);
    return out;
}

TEST(Xdf, StampsAsRecordersWriteThem) {
    const Recorder cases[] = {
        {"jitter 0.5 ms", 0.0005, 1, false, false, 0, 0, false},
        {"jitter 1 ms", 0.001, 1, false, false, 0, 0, false},
        {"jitter 2 ms", 0.002, 1, false, false, 0, 0, false},
        {"2 per stamp", 0.0005, 2, false, false, 0, 0, false},
        {"8 per stamp of the last", 0.001, 8, false, true, 0, 0, false},
        {"32 per stamp", 0.001, 32, false, false, 0, 0, false},
        {"32 per stamp, jitter 2 ms", 0.002, 32, false, false, 0, 0, false},
        {"32 per chunk, the last stamped", 0.001, 32, true, true, 0, 0, false},
        {"one stamp 2 s late", 0.0005, 1, false, false, 0, 2.0, false},
        {"first without a stamp", 0.0005, 1, false, false, 0, 0, true},
        {"1 lost in jitter 0.5 ms", 0.0005, 1, false, false, 1, 0, false},
        {"1 lost in jitter 2 ms", 0.002, 1, false, false, 1, 0, false},
        {"3 lost in jitter 2 ms", 0.002, 1, false, false, 3, 0, false},
        {"1 lost, 32 per stamp", 0.001, 32, false, false, 1, 0, false},
        {"3 lost, 8 per stamp", 0.001, 8, false, false, 3, 0, false},
        {"1 lost, 32 per chunk", 0.001, 32, true, true, 1, 0, false},
        {"1 lost, 2 per stamp, jitter 2 ms", 0.002, 2, false, false, 1, 0, false},
    };
    for (const Recorder &r : cases) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        const Recorded file = record(r, dir);
        InputOptions some;
        some.fill_gaps = 5;
        if (r.drops == 0) {  // no gap: nothing filled, the samples as they are
            WholeRecording x = read_recording(file.xdf, some);
            EXPECT_EQ(x.filled, 0u);
            EXPECT_EQ(x.source_samples, kRecorded);
            InputOptions at_rate;
            at_rate.rate = 250;
            expect_same_samples(x, read_recording(file.csv, at_rate));
            continue;
        }
        // Found, and placed within one run of shared stamps of the last sample before it.
        const std::string message = refusal(file.xdf, InputOptions());
        const std::string lost =
            ": stream \"Amp\": " + std::to_string(r.drops) + " samples dropped after ";
        ASSERT_EQ(message.find(file.xdf + lost), 0u) << message;
        const double after = std::atof(message.c_str() + file.xdf.size() + lost.size());
        EXPECT_LE(std::fabs(after - static_cast<double>(kLostAt - 1) / 250),
                  static_cast<double>(r.run) / 250 + 0.0005)
            << message;
        InputOptions enough;
        enough.fill_gaps = static_cast<long>(r.drops);
        WholeRecording x = read_recording(file.xdf, enough);
        EXPECT_EQ(x.filled, 2 * r.drops);
        EXPECT_EQ(x.source_samples, kRecorded);
    }
}

// Files that are cut, hold chunks that disagree with themselves or header numbers that are
// not numbers: refused with the chunk's place and the cause.
TEST(Xdf, BrokenFilesAreRefusedNamingThePlace) {
    TempDir dir;
    const xdftest::Stream amp{5, "Amp", "EEG", "float32", 250, {"Fp1", "Fp2"}, "uV"};
    const xdftest::Stream motion{5, "Motion", "Accelerometer", "float32", 50, {"X"}, "g"};
    std::vector<std::vector<double>> rows(50, std::vector<double>{1.0, 2.0});
    std::vector<double> stamps;
    for (std::size_t k = 0; k < rows.size(); ++k)
        stamps.push_back(100 + static_cast<double>(k) / 250.0);
    const std::size_t row_bytes = 1 + 8 + 2 * 4;  // stamp width, stamp, two float32 values
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t at;  // the chunk named
        std::string cause;
        bool no_memory = false;  // the XML parser's memory refused
    };
    std::vector<Case> cases;
    auto file = [&](const std::string &name, const xdftest::Writer &w, std::size_t at,
                    const std::string &cause) {
        w.save(dir.path + "/" + name);
        cases.push_back({name, slurp(dir.path + "/" + name), at, cause});
    };
    {  // the file ends inside a chunk of another stream, samples of the chosen one before it
        xdftest::Writer w;
        w.header(amp);
        w.header(kAccel);
        for (int k = 0; k < 4; ++k) w.samples(amp, rows, stamps);
        const std::size_t at = w.size();
        w.samples(kAccel, {{0.1, 0.2, 0.98}}, {100});
        w.save(dir.path + "/whole.xdf");
        cases.push_back({"cut.xdf", slurp(dir.path + "/whole.xdf").substr(0, at + 9), at,
                         "file ends inside the chunk"});
    }
    {  // a count of half the chunk's samples
        xdftest::Writer w;
        w.header(amp);
        w.samples(amp, rows, stamps);
        const std::size_t at = w.size();
        w.samples(amp, rows, stamps, 25);
        file("half.xdf", w, at, std::to_string(25 * row_bytes) + " bytes after its 25 samples");
    }
    for (bool chosen_first : {true, false}) {  // two streams of one id
        xdftest::Writer w;
        w.header(chosen_first ? amp : motion);
        const std::size_t at = w.size();
        w.header(chosen_first ? motion : amp);
        w.samples(amp, rows, stamps);
        file(chosen_first ? "one-id.xdf" : "one-id-before.xdf", w, at,
             "a second stream header with id 5");
    }
    struct Header {
        const char *name, *channel_count, *nominal_srate, *cause;
    } headers[] = {
        {"count.xdf", "4294967298", "", "channel_count \"4294967298\" is not a whole number"},
        {"count-sign.xdf", "+2", "", "channel_count \"+2\" is not a whole number"},
        {"hex.xdf", "", "0xFA", "nominal_srate \"0xFA\" is not a number"},
        {"unit.xdf", "", "250Hz", "nominal_srate \"250Hz\" is not a number"},
        {"inf.xdf", "", "inf", "nominal_srate \"inf\" is not a number"},
        {"negative.xdf", "", "-250", "nominal_srate \"-250\" is not a number"},
    };
    for (const Header &h : headers) {
        xdftest::Writer w;
        const std::size_t at = w.size();
        xdftest::Stream s = amp;
        s.channel_count = h.channel_count;
        s.nominal_srate = h.nominal_srate;
        w.header(s);
        w.samples(amp, rows, stamps);
        file(h.name, w, at, std::string("stream 5: ") + h.cause);
    }
    {
        xdftest::Writer w;
        w.header(amp);
        w.samples(amp, rows, stamps);
        file("memory.xdf", w, 0, "");
        cases.back().no_memory = true;
    }
    const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
    const pugi::deallocation_function release = pugi::get_memory_deallocation_function();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name, c.bytes);
        if (c.no_memory)
            pugi::set_memory_management_functions([](size_t) -> void * { return nullptr; },
                                                  release);
        const std::string message = refusal(path, InputOptions());
        pugi::set_memory_management_functions(allocate, release);
        if (c.no_memory) {
            EXPECT_EQ(message, "out of memory");
            continue;
        }
        const std::string expected = path + ": not a readable XDF file (chunk at byte " +
                                     std::to_string(c.at) + ": " + c.cause;
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    }
}

}  // namespace
