// alg-replay end to end: the tool's numbers against direct library calls, the
// frame-log encoder, the readers, the error paths and the chart files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "analysis.h"
#include "encode.h"
#include "input.h"

namespace {

using namespace replay;

const std::string kTool = REPLAY_TOOL;
const std::string kData = REPLAY_DATA_DIR;
const std::string kEyesOpen = kData + "/S001R01.edf";
const std::string kEyesClosed = kData + "/S001R02_repaired.edf";

struct Outcome {
    int status;
    std::string out, err;
};

// Runs a shell command line, capturing standard output and standard error.
Outcome run(const std::string &command) {
    char err_path[] = "/tmp/replay-test-err-XXXXXX";
    int fd = mkstemp(err_path);
    close(fd);
    FILE *p = popen((command + " 2>" + err_path).c_str(), "r");
    Outcome r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err_path);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::remove(err_path);
    return r;
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/replay-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name, const std::string &content = "") const {
        std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};

std::string hex(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
    return buf;
}

// The summary table split into cells: label -> one cell per column. Columns
// start where the cells of the "file" row start.
std::map<std::string, std::vector<std::string>> table(const std::string &out,
                                                      const std::vector<std::string> &files) {
    std::istringstream in(out);
    std::string line;
    std::vector<std::size_t> starts;
    std::map<std::string, std::vector<std::string>> cells;
    while (std::getline(in, line)) {
        if (line.rfind("file ", 0) == 0)
            for (const std::string &f : files) starts.push_back(line.find(f));
        if (line.rfind("chart: ", 0) == 0) break;
        if (starts.empty() || line.size() < starts[0]) continue;
        std::string label = line.substr(0, starts[0]);
        label.erase(label.find_last_not_of(' ') + 1);
        for (std::size_t c = 0; c < starts.size(); ++c) {
            std::size_t end = c + 1 < starts.size() ? starts[c + 1] : line.size();
            std::string cell = line.substr(std::min(starts[c], line.size()), end - starts[c]);
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells[label].push_back(cell);
        }
    }
    return cells;
}

// ---- the bundled recording against direct library calls ---------------------------------

// What a plain loop over the C interface gives for one recording.
struct Direct {
    std::size_t windows = 0, valid = 0;
    double focus_mean, alpha_mean;
    focusStruct focus_score;
    int map_focus;
    mindfulnessScore mind;
    double fit[2];
    double coherence_alpha;
    int sleep_point = 0;
};

Direct direct(const Recording &rec, const char *name) {
    Direct d;
    int slot = add_device(name);
    std::vector<double> focus, mind, times;
    double alpha_sum = 0;
    double block[58];
    for (std::size_t start = 0; start + 29 <= rec.length(); start += 29) {
        for (int i = 0; i < 29; ++i) {
            block[i] = rec.samples[0][start + static_cast<std::size_t>(i)];
            block[29 + i] = rec.samples[1][start + static_cast<std::size_t>(i)];
        }
        algorithmTarget r = get_algorithm_result(block, slot);
        if (r.sqdValid != 1) continue;
        ++d.windows;
        focus.push_back(r.focus);
        mind.push_back(r.mindfullness);
        times.push_back(static_cast<double>(start + 29) / 250.0);
        if (r.isValid) {
            ++d.valid;
            alpha_sum += r.energy.alphaRelative;
        }
    }
    reset_sleep();
    double sleep[2][16];
    for (std::size_t start = 0; start + 16 <= rec.length(); start += 16) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                sleep[c][i] = rec.samples[c][start + static_cast<std::size_t>(i)];
        d.sleep_point = sleep_detect(sleep);
    }
    double sum = 0;
    for (double v : focus) sum += v;  // every focus value is finite here
    d.focus_mean = sum / static_cast<double>(focus.size());
    d.alpha_mean = alpha_sum / static_cast<double>(d.valid);
    std::vector<double> score(focus.size());
    double mean, max;
    int rank;
    d.focus_score = focus_score_calculate(focus.data(), static_cast<int>(focus.size()),
                                          score.data(), &mean, &max, &rank, 0);
    d.map_focus = mapFocus(d.focus_mean);
    d.mind = getMindfulnessScore(mind.data(), static_cast<int>(mind.size()));
    polyfit(static_cast<int>(focus.size()), times.data(), focus.data(), 1, d.fit);
    double alpha = 0;
    int stretches = 0;
    std::vector<double> both(1024);
    for (std::size_t start = 0; start + 512 <= rec.length(); start += 512, ++stretches) {
        for (int i = 0; i < 512; ++i) {
            both[static_cast<std::size_t>(i)] = rec.samples[0][start + static_cast<std::size_t>(i)];
            both[512 + static_cast<std::size_t>(i)] =
                rec.samples[1][start + static_cast<std::size_t>(i)];
        }
        alpha += get_alg_coherence(both.data(), 512).alpha;
    }
    d.coherence_alpha = alpha / stretches;
    return d;
}

TEST(BundledRecording, SummaryEqualsDirectLibraryCalls) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --exact");
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = table(r.out, {"S001R01.edf", "S001R02_repaired.edf"});

    InputOptions options;
    options.channels[0] = "Fp1.";
    options.channels[1] = "Fp2.";
    initAll();
    const std::string paths[2] = {kEyesOpen, kEyesClosed};
    const char *names[2] = {"alg-replay", "alg-replay#2"};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(paths[f]);
        Direct d = direct(read_recording(paths[f], options), names[f]);
        std::size_t c = static_cast<std::size_t>(f);
        EXPECT_EQ(cells["windows evaluated"][c], std::to_string(d.windows));
        EXPECT_EQ(cells["windows with good signal"][c].substr(
                      0, cells["windows with good signal"][c].find(' ')),
                  std::to_string(d.valid));
        EXPECT_EQ(cells["mean focus"][c], hex(d.focus_mean));
        EXPECT_EQ(cells["rel. alpha % (good windows)"][c], hex(d.alpha_mean));
        EXPECT_EQ(cells["focus score mean/max/rank"][c], hex(d.focus_score.mean) + "/" +
                                                             hex(d.focus_score.max) + "/" +
                                                             std::to_string(d.focus_score.rank));
        EXPECT_EQ(cells["mapFocus/mapStress/mapFatig"][c].substr(
                      0, cells["mapFocus/mapStress/mapFatig"][c].find('/')),
                  std::to_string(d.map_focus));
        EXPECT_EQ(cells["mindfulness stab/pot/%/score"][c],
                  std::to_string(d.mind.stability) + " " + hex(d.mind.potential) + " " +
                      hex(d.mind.percent) + " " + std::to_string(d.mind.score));
        EXPECT_EQ(cells["focus line a0 a1 (per s)"][c], hex(d.fit[0]) + " " + hex(d.fit[1]));
        EXPECT_EQ(cells["coherence d/t/a/b/g"][c].substr(34, 16), hex(d.coherence_alpha));
        EXPECT_EQ(cells["sleep point"][c],
                  d.sleep_point ? hex(d.sleep_point / 250.0) + " s" : "none");
        // A minute of signal gives about 116 windows: too few for the radar and the ratio analysis.
        EXPECT_EQ(cells["radar stab/dur/trend/best/mean"][c], "too short");
        EXPECT_EQ(cells["TBR index (% at or below band)"][c], "too short");
    }
    EXPECT_NE(r.out.find("chart: alg-replay-S001R01.png"), std::string::npos);
    EXPECT_EQ(access((dir.path + "/alg-replay-S001R02_repaired.png").c_str(), R_OK), 0);
}

// What users expect of the library: closing the eyes raises frontal alpha.
TEST(BundledRecording, EyesClosedRaisesRelativeAlpha) {
    InputOptions options;  // the default frontal pair finds Fp1. and Fp2.
    initAll();
    double alpha[2];
    const std::string paths[2] = {kEyesOpen, kEyesClosed};
    for (int f = 0; f < 2; ++f) {
        Recording rec = read_recording(paths[f], options);
        ASSERT_EQ(rec.labels[0], "Fp1.");
        ASSERT_EQ(rec.labels[1], "Fp2.");
        Analysis a = analyse(rec, f == 0 ? "open" : "closed");
        ASSERT_TRUE(a.report.valid_relative[0].has_value());
        alpha[f] = *a.report.valid_relative[0];
    }
    EXPECT_GT(alpha[1], 1.5 * alpha[0]) << "open " << alpha[0] << "%, closed " << alpha[1] << "%";
    EXPECT_GT(alpha[1] - alpha[0], 10.0);
}

// ---- the frame-log encoder ------------------------------------------------------------

TEST(Encode, ConverterCountsTable) {
    const double step = 0.02404054005940755;
    struct Case {
        double microvolts;
        int32_t main, rv7345;
    } cases[] = {
        {0.0, 0, 32768},           {0.49 * step, 0, 32768},      {1.6 * step, 2, 32768},
        {-1.6 * step, -2, 32768},  {3600.0 / 4096.0, 37, 32769}, {-28800.0, -1197976, 0},
        {28799.0, 1197935, 65535}, {1e9, 8388607, 65535},        {-1e9, -8388608, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.microvolts);
        EXPECT_EQ(main_count(c.microvolts), c.main);
        EXPECT_EQ(rv7345_count(c.microvolts), c.rv7345);
    }
}

TEST(Encode, FrameTextOfBothLayouts) {
    TempDir dir;
    Recording rec;
    rec.name = "tiny";
    rec.samples[0] = {3600.0 / 4096.0};  // 36.56 main counts, one RV7345 count
    rec.samples[1] = {-3600.0 / 4096.0};
    write_frame_log(rec, Layout::main, dir.path + "/main.log");
    write_frame_log(rec, Layout::rv7345, dir.path + "/rv.log");
    auto frames = [](const std::string &path) {
        std::ifstream in(path);
        std::string line, out;
        while (std::getline(in, line))
            if (line[0] != '#') out += line + "\n";
        return out;
    };
    // index 0, length 8*2+3, time marker with counter 0, sample group, closing byte
    EXPECT_EQ(frames(dir.path + "/main.log"),
              "00"
              "13"
              "8000000000000000"
              "0000000025FFFFDB"
              "00\n");
    // length 6*2+3; mid-scale 32768 plus and minus one count
    EXPECT_EQ(frames(dir.path + "/rv.log"),
              "00"
              "0F"
              "800000000000"
              "000080017FFF"
              "00\n");
}

TEST(Encode, MainLayoutRoundTripsWithinTheQuantisation) {
    TempDir dir;
    InputOptions options;
    Recording source = read_recording(kEyesClosed, options);
    std::string log = dir.path + "/closed.log";
    write_frame_log(source, Layout::main, log);
    Recording back = read_recording(log, options);  // recognised as a frame log
    ASSERT_EQ(back.format, "frames main");
    ASSERT_EQ(back.length(), source.length());
    EXPECT_EQ(back.frames.rejected, 0);
    EXPECT_EQ(back.frames.time_markers,
              static_cast<long>((source.length() + kMarkerInterval - 1) / kMarkerInterval));
    const double step = 0.02404054005940755;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < source.length(); ++i) {
            double counts = std::round(source.samples[c][i] / step);
            ASSERT_EQ(back.samples[c][i], counts * step) << "channel " << c << " sample " << i;
        }

    initAll();
    Analysis a = analyse(source, "source");
    Analysis b = analyse(back, "replayed");
    ASSERT_EQ(a.windows.size(), b.windows.size());
    for (std::size_t w = 0; w < a.windows.size(); ++w) {
        EXPECT_EQ(a.windows[w].sqd[0], b.windows[w].sqd[0]);
        EXPECT_EQ(a.windows[w].is_valid, b.windows[w].is_valid);
        EXPECT_NEAR(a.windows[w].energy[0], b.windows[w].energy[0], 0.01);  // percent
        EXPECT_NEAR(a.windows[w].index[kFocus], b.windows[w].index[kFocus], 1e-3);
    }
}

TEST(Encode, Rv7345LayoutCentresTheSignalAtMidScale) {
    TempDir dir;
    Recording source;
    source.name = "sine";
    for (int i = 0; i < 2500; ++i) {
        source.samples[0].push_back(50.0 * std::sin(2 * M_PI * 10.0 * i / 250.0));
        source.samples[1].push_back(-20.0);
    }
    std::string log = dir.path + "/sine.log";
    write_frame_log(source, Layout::rv7345, log);
    Recording back = read_frame_log(log, Layout::rv7345);
    ASSERT_EQ(back.length(), source.length());
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < source.length(); ++i)
            ASSERT_NEAR(back.samples[c][i] - 28800.0, source.samples[c][i], 3600.0 / 4096.0 / 2);
}

// ---- readers ----------------------------------------------------------------------------

TEST(Readers, LabelsMatchIgnoringCaseSpacesAndTrailingDots) {
    const std::vector<std::string> labels = {"Fc5.", "Fp1.", " FP2 ", "Fp1", "AF7.."};
    struct Case {
        const char *wanted;
        int index;
    } cases[] = {{"fp1.", 1}, {"Fp1", 3}, {"fp2", 2}, {"FP2.", -1}, {"af7", 4}, {"Cz", -1}};
    for (const Case &c : cases) EXPECT_EQ(find_label(labels, c.wanted), c.index) << c.wanted;
}

TEST(Readers, CsvHeaderColumnsCommentsAndSeparators) {
    TempDir dir;
    struct Case {
        const char *content;
        const char *channels;  // "" for the default
        double first[2];
        const char *labels;
    } cases[] = {
        {"FP7,FP8\n1,2\n3,4\n", "", {1, 2}, "FP7/FP8"},
        {"# made by hand\nt;fp8;x;fp7\n0;2;9;1\n0.004;4;9;3\n", "", {1, 2}, "fp7/fp8"},
        {"timestamps,TP9,AF7,AF8\n0,9,1.5,-2\n0.004,9,3,4\n", "af7,AF8", {1.5, -2}, "AF7/AF8"},
        {"1.5\t-2\t7\r\n3\t4\t7\r\n", "", {1.5, -2}, "column 1/column 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        InputOptions options;
        std::string ch = c.channels;
        if (!ch.empty()) {
            options.channels[0] = ch.substr(0, ch.find(','));
            options.channels[1] = ch.substr(ch.find(',') + 1);
        }
        Recording rec = read_recording(dir.file("in.csv", c.content), options);
        ASSERT_EQ(rec.length(), 2u);
        EXPECT_EQ(rec.samples[0][0], c.first[0]);
        EXPECT_EQ(rec.samples[1][0], c.first[1]);
        EXPECT_EQ(rec.labels[0] + "/" + rec.labels[1], c.labels);
    }
}

TEST(Readers, CsvAt256HzIsResampledTo250Hz) {
    TempDir dir;
    std::string csv = "AF7,AF8\n";
    const int n = 2560;  // 10 s
    for (int i = 0; i < n; ++i) {
        double v = 40.0 * std::sin(2 * M_PI * 10.0 * i / 256.0);
        csv += std::to_string(v) + "," + std::to_string(-v) + "\n";
    }
    InputOptions options;
    options.rate = 256;
    Recording rec = read_recording(dir.file("muse.csv", csv), options);
    EXPECT_EQ(rec.source_rate, 256.0);
    EXPECT_NEAR(static_cast<double>(rec.length()), n * 250.0 / 256.0, 1.0);
    // Away from the edges the 10 Hz sine is the same sine at 250 Hz.
    for (std::size_t i = 250; i + 250 < rec.length(); ++i)
        ASSERT_NEAR(rec.samples[0][i],
                    40.0 * std::sin(2 * M_PI * 10.0 * static_cast<double>(i) / 250.0), 0.2)
            << i;
}

// ---- errors: one line on standard error, exit status 2 ---------------------------------

TEST(Errors, EachGivesStatusTwoAndOneClearLine) {
    TempDir dir;
    std::string edf_head;
    {
        std::ifstream in(kEyesOpen, std::ios::binary);
        edf_head.resize(300);
        in.read(&edf_head[0], 300);
    }
    std::string garbage(512, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 3);
    struct Case {
        std::string args, message;
    } cases[] = {
        {"'" + dir.path + "/missing.edf'", "missing.edf: cannot open file"},
        {"'" + dir.path + "'", ": is a directory"},
        {"'" + dir.file("noise.bin", garbage) + "'", "noise.bin: unknown format"},
        {"'" + dir.file("cut.edf", edf_head) + "'", "cut.edf: not a readable EDF/EDF+/BDF file"},
        {"--channels Cz9,Fp2 '" + kEyesOpen + "'", "no channel labelled \"Cz9\""},
        {"'" + dir.file("plain.csv", "a,b\n1,2\n") + "'", "no frontal channel pair"},
        {"--channels FP7,Oz '" + dir.file("named.csv", "FP7,FP8\n1,2\n") + "'",
         "no channel labelled \"Oz\""},
        {"'" + dir.file("frames.log", "# log\n00030000\n0003zz00\n") + "'",
         "frames.log:3: malformed frame line"},
        {"'" + dir.file("short.csv", "FP7,FP8\n1,2\n3,x\n") + "'",
         "short.csv:3: column 2 is not a number"},
        {"--plot chart.gif '" + kEyesOpen + "'", "--plot needs a file name ending in .png or .svg"},
        {"--layout rv7346", "--layout must be main or rv7345"},
        {"--rate -5 x.csv", "--rate is -5 samples per second, outside the accepted 64 to 100000"},
        {"--frobnicate", "unknown option --frobnicate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("alg-replay: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(Errors, HelpDocumentsEveryOption) {
    Outcome r = run("'" + kTool + "' --help");
    ASSERT_EQ(r.status, 0);
    for (const char *option : {"--layout", "--channels", "--rate", "--format", "--device", "--csv",
                               "--json", "--plot", "--encode", "--exact", "--help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// ---- output files ------------------------------------------------------------------------

uint32_t big_endian(const std::string &s, std::size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Outputs, ChartsAreValidPngAndSvgOfTheChartSize) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --plot c.png '" + kEyesOpen +
                    "' && '" + kTool + "' --plot c.svg '" + kEyesOpen + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string png = slurp(dir.path + "/c.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), static_cast<uint32_t>(1200));
    EXPECT_EQ(big_endian(png, 20), static_cast<uint32_t>(800));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    std::string svg = slurp(dir.path + "/c.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"" + std::to_string(1200) + "pt\""), std::string::npos);
    EXPECT_NE(svg.find("height=\"" + std::to_string(800) + "pt\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(Outputs, CsvHasOneRowPerWindowAndJsonTheReport) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --csv w.csv --json r.json '" +
                    kEyesClosed + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = table(r.out, {"S001R02_repaired.edf"});
    std::string csv = slurp(dir.path + "/w.csv");
    std::size_t rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
    EXPECT_EQ(std::to_string(rows - 1), cells["windows evaluated"][0]);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "time_s,sqd_fp7,sqd_fp8,isValid,mindfulness,focus,emotion,stress,fatigue,relaxation,"
              "alphaRelative,betaRelative,thetaRelative,deltaRelative,gammaRelative,"
              "alphaAbsolute,betaAbsolute,thetaAbsolute,deltaAbsolute,gammaAbsolute");
    // 19 fields per row; the first window ends with the first block past 512 samples.
    std::string first = csv.substr(csv.find('\n') + 1);
    first = first.substr(0, first.find('\n'));
    EXPECT_EQ(std::count(first.begin(), first.end(), ','), 19);
    EXPECT_EQ(first.substr(0, first.find(',')), "2.088");  // 522 / 250
    std::string json = slurp(dir.path + "/r.json");
    EXPECT_EQ(json.rfind("{\"tool\":\"alg-replay\"", 0), 0u);
    EXPECT_NE(json.find("\"radar\":\"too short\""), std::string::npos);
    EXPECT_NE(json.find("\"focus_score\":{\"mean\":"), std::string::npos);
}

}  // namespace
