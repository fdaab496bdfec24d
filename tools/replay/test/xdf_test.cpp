// XDF input: a stream's samples replay exactly as the same samples written as CSV, in every
// sample format and unit; stream choice; dropped samples refused or filled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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

std::string g17(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Channel values in a unit of `microvolts` each: waves of tens of microvolts.
double wave(int channel, std::size_t k, double rate, double microvolts) {
    const double t = static_cast<double>(k) / rate;
    const double uv = channel == 0   ? 30 * std::sin(2 * M_PI * 10 * t)
                      : channel == 1 ? 20 * std::sin(2 * M_PI * 6 * t) + 5
                                     : 50 * std::cos(2 * M_PI * 3 * t);
    return uv / microvolts;
}

// A value as the stream stores it (floats and integers lose what their format cannot hold).
double stored(const std::string &format, double v) {
    if (format == "float32") return static_cast<float>(v);
    if (format == "double64") return v;
    return std::round(v);
}

// The report of a recording as the tool prints and writes it, without the input's name.
std::string replay_text(const WholeRecording &rec) {
    reset_library();
    Replayed r{rec, analyse(rec, "xdf-test"), std::nullopt};
    std::string text;
    for (const auto &row : summary_rows(r, true))
        if (row.first != "file" && row.first != "format")
            text += row.first + "=" + row.second + "\n";
    WindowsCsvWriter csv;
    for (const Window &w : r.analysis.windows) csv.add(w);
    return text + csv.finish();
}

void expect_same_samples(const WholeRecording &a, const WholeRecording &b) {
    ASSERT_EQ(a.length(), b.length());
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < a.length(); ++i)
            ASSERT_EQ(a.samples[c][i], b.samples[c][i]) << "channel " << c << " sample " << i;
}

const xdftest::Stream kMarkers{7, "Markers", "Markers", "string", 0, {"Marker"}, ""};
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
    }
    return "accepted";
}

TEST(Xdf, DroppedSamplesAreRefusedOrFilled) {
    for (std::size_t drops : {3, 1}) {  // one sample is a stamp two periods after the one before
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
    EXPECT_EQ(refusal(cut, filled), cut + ": not a readable XDF file (file ends inside a chunk)");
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

}  // namespace
