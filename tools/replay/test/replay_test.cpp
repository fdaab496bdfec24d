// alg-replay end to end: the tool's numbers against direct library calls, the
// frame-log encoder, the readers, the error paths and the chart files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alg_algorithm.h"
#include "algreplay.h"
#include "reading/channels.h"
#include "reading/text.h"
#include "reading/utf8.h"
#include "streaming/analysis.h"
#include "study/study.h"
#include "support/edf_writer.h"
#include "support/whole_recording.h"
#include "support/xdf_writer.h"
#include "temp_dir.h"
#include "writing/chart.h"
#include "writing/encode.h"
#include "writing/json_report.h"
#include "writing/output_files.h"
#include "writing/output_paths.h"

// Drives the replay tool as a child process and the replay library in process, and holds their
// numbers, messages and files against values computed here. The tool's runs go through run(),
// which yields status, output and error text; table() then cuts the printed summary into cells,
// and snapshot() compares folders before and after. Inputs are the two bundled recordings or small
// files built in a TempDir per test. The signal library keeps global state, so tests that call it
// directly run initAll() first, and stateful detectors must be fed blocks in recording order.
// Expected values are compared bit for bit where both sides do the same arithmetic, and within a
// stated tolerance where quantising or resampling lies between.
extern "C" int c_caller_status(const char *path, char *first_json_byte);

namespace {

using namespace replay;
using replaytest::slurp;
using replaytest::TempDir;

// REPLAY_TOOL and REPLAY_DATA_DIR come from the build as string literals. The tests put these
// paths between single quotes in shell command lines, so neither path may hold a single quote.
const std::string kTool = REPLAY_TOOL;
const std::string kData = REPLAY_DATA_DIR;
const std::string kEyesOpen = kData + "/S001R01.edf";
const std::string kEyesClosed = kData + "/S001R02_repaired.edf";

// What one shell command left behind. The status is the exit code, or -1 when the command did not
// exit normally, so a crash cannot be taken for a refusal with status 2.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs a shell command line, capturing standard output and standard error.
Outcome run(const std::string &command) {
    // popen gives back one stream, so standard error goes to a temporary file and is read after
    // the command has ended. mkstemp creates the file under a unique name; the descriptor is
    // closed at once because the shell reopens the file by name.
    char err_path[] = "/tmp/replay-test-err-XXXXXX";
    int fd = mkstemp(err_path);
    close(fd);
    // The redirection is appended as text and so binds to the last command of an && chain. In "cd
    // DIR && TOOL ARGS" that is the tool; in a chain ending in "&& ls" it is ls, and the tool's
    // own messages are then not captured.
    FILE *p = popen((command + " 2>" + err_path).c_str(), "r");
    Outcome r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete before it is read below.
    // Reading it earlier could miss the tail of a message.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err_path);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::remove(err_path);
    return r;
}

// A refused run: status 2 and one line on standard error, "alg-replay: " and then message.
void expect_refused(const Outcome &r, const std::string &message) {
    EXPECT_EQ(r.status, 2);
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // test for the prefix. A message that merely contains "alg-replay: " further on gives npos and
    // fails.
    EXPECT_EQ(r.err.rfind("alg-replay: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // Counting line ends catches both a second message and a missing final newline: either gives a
    // count other than 1.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Every entry of a folder and its folders: a regular file's inode, size, times of change and
// hash of its bytes (of files up to 16 MiB: the sparse recordings of a week are only
// stat'ed, and any write changes their times), a link's target, any other entry's type.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> entries;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name, path = dir + "/" + name;
        if (name == "." || name == "..") continue;
        struct stat st;
        lstat(path.c_str(), &st);
        if (S_ISREG(st.st_mode)) {
            auto ns = [](const timespec &t) {
                return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
            };
            entries[name] = "file " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) +
                            " " + ns(st.st_mtim) + " " + ns(st.st_ctim);
            if (st.st_size <= (16 << 20))
                entries[name] += " " + std::to_string(std::hash<std::string>()(slurp(path)));
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            entries[name] = "link " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            entries[name] = "other " + std::to_string(st.st_mode);
            if (S_ISDIR(st.st_mode))
                for (const auto &sub : snapshot(path)) entries[name + "/" + sub.first] = sub.second;
        }
    }
    if (d) closedir(d);
    return entries;
}

// The bit pattern of a double as 16 hex digits, the form the summary takes with --exact. For
// example 1.0 gives 3ff0000000000000. Comparing these strings tells -0 from 0 and lets a NaN match
// an identical NaN, which == on doubles would not.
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
    // The files must be given in column order, and their names must appear in the "file" row.
    // Lines before that row are skipped, since no column position is known yet.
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
        // For a string of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the
        // whole string is erased and an empty label or cell results.
        label.erase(label.find_last_not_of(' ') + 1);
        for (std::size_t c = 0; c < starts.size(); ++c) {
            std::size_t end = c + 1 < starts.size() ? starts[c + 1] : line.size();
            // A row may end before a later column starts. With starts 30 and 60 and a line of 40
            // characters, the second cell begins at min(60, 40) = 40 and the unsigned length wraps
            // to a huge value, so substr yields an empty string instead of throwing.
            std::string cell = line.substr(std::min(starts[c], line.size()), end - starts[c]);
            cell.erase(cell.find_last_not_of(' ') + 1);
            // Cells are appended, so a label printed on two rows would collect the cells of both,
            // with the second row's after the first's. Callers index by column and so rely on
            // labels being unique.
            cells[label].push_back(cell);
        }
    }
    return cells;
}

// ---- the bundled recording against direct library calls ---------------------------------

// What a plain loop over the C interface gives for one recording.
struct Direct {
    // windows counts the blocks whose result has sqdValid equal to 1; valid counts those among
    // them that also have isValid set. The members without an initial value are undefined until
    // direct() fills them.
    std::size_t windows = 0, valid = 0;
    double focus_mean, alpha_mean;
    focusStruct focus_score;
    int map_focus;
    mindfulnessScore mind;
    double fit[2];
    double coherence_alpha;
    int sleep_point = 0;
};

Direct direct(const WholeRecording &rec, const char *name) {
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

// Runs the tool once on both recordings and recomputes each column with direct(). With --exact the
// numbers are printed as bit patterns, so a change in the order of a sum is enough to fail this
// test.
TEST(BundledRecording, SummaryEqualsDirectLibraryCalls) {
    TempDir dir;
    // No input is named, so the tool takes the bundled recordings, and it writes its charts to the
    // working folder. That is why the command first changes into a temporary one.
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --exact");
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = table(r.out, {"S001R01.edf", "S001R02_repaired.edf"});

    InputOptions options;
    options.channels[0] = "Fp1.";
    options.channels[1] = "Fp2.";
    initAll();
    const std::string paths[2] = {kEyesOpen, kEyesClosed};
    // Two device names, so that the second recording is not fed through the slot bound to the
    // first name.
    const char *names[2] = {"alg-replay", "alg-replay#2"};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(paths[f]);
        Direct d = direct(read_recording(paths[f], options), names[f]);
        std::size_t c = static_cast<std::size_t>(f);
        EXPECT_EQ(cells["windows evaluated"][c], std::to_string(d.windows));
        // The cell starts with the count and continues after a space, so the text up to the first
        // space is compared.
        EXPECT_EQ(cells["windows with good signal"][c].substr(
                      0, cells["windows with good signal"][c].find(' ')),
                  std::to_string(d.valid));
        EXPECT_EQ(cells["mean focus"][c], hex(d.focus_mean));
        EXPECT_EQ(cells["rel. alpha % (good windows)"][c], hex(d.alpha_mean));
        EXPECT_EQ(cells["focus score mean/max/rank"][c], hex(d.focus_score.mean) + "/" +
                                                             hex(d.focus_score.max) + "/" +
                                                             std::to_string(d.focus_score.rank));
        // Three numbers share this cell, separated by slashes. The direct computation covers
        // mapFocus, so the comparison stops at the first slash.
        EXPECT_EQ(cells["mapFocus/mapStress/mapFatig"][c].substr(
                      0, cells["mapFocus/mapStress/mapFatig"][c].find('/')),
                  std::to_string(d.map_focus));
        EXPECT_EQ(cells["mindfulness stab/pot/%/score"][c],
                  std::to_string(d.mind.stability) + " " + hex(d.mind.potential) + " " +
                      hex(d.mind.percent) + " " + std::to_string(d.mind.score));
        EXPECT_EQ(cells["focus line a0 a1 (per s)"][c], hex(d.fit[0]) + " " + hex(d.fit[1]));
        // Five values of 16 hex digits stand in this cell with one separator after each, so value
        // k starts at 17 * k. Alpha is the third, k = 2, hence offset 34 and length 16.
        EXPECT_EQ(cells["coherence d/t/a/b/g"][c].substr(34, 16), hex(d.coherence_alpha));
        EXPECT_EQ(cells["sleep point"][c],
                  d.sleep_point ? hex(d.sleep_point / 250.0) + " s" : "none");
        // A minute of signal gives about 116 windows: too few for the radar and the ratio analysis.
        EXPECT_EQ(cells["radar stab/dur/trend/best/mean"][c], "too short");
        EXPECT_EQ(cells["TBR index (% at or below band)"][c], "too short");
    }
    // Without --plot each recording gets a chart named after its file. One chart is looked for in
    // the printed text and the other on disk, so both the listing and the writing are checked.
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
        WholeRecording rec = read_recording(paths[f], options);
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
    // The microvolts of one count in the main layout. An RV7345 count is 3600 / 4096 = 0.87890625
    // microvolts, so a change of one RV7345 count is 36.56 main counts, rounded to 37 in the
    // table.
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
    WholeRecording rec;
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
    WholeRecording source = read_recording(kEyesClosed, options);
    std::string log = dir.path + "/closed.log";
    write_frame_log(source, Layout::main, log);
    WholeRecording back = read_recording(log, options);  // recognised as a frame log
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
    const std::vector<Window> a = all_windows(analyse(source, "source").windows);
    const std::vector<Window> b = all_windows(analyse(back, "replayed").windows);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t w = 0; w < a.size(); ++w) {
        EXPECT_EQ(a[w].sqd[0], b[w].sqd[0]);
        EXPECT_EQ(a[w].is_valid, b[w].is_valid);
        EXPECT_NEAR(a[w].energy[0], b[w].energy[0], 0.01);  // percent
        EXPECT_NEAR(a[w].index[kFocus], b[w].index[kFocus], 1e-3);
    }
}

TEST(Encode, Rv7345LayoutCentresTheSignalAtMidScale) {
    TempDir dir;
    WholeRecording source;
    source.name = "sine";
    for (int i = 0; i < 2500; ++i) {
        source.samples[0].push_back(50.0 * std::sin(2 * M_PI * 10.0 * i / 250.0));
        source.samples[1].push_back(-20.0);
    }
    std::string log = dir.path + "/sine.log";
    write_frame_log(source, Layout::rv7345, log);
    InputOptions rv7345;
    rv7345.layout = Layout::rv7345;
    WholeRecording back = read_recording(log, rv7345);
    ASSERT_EQ(back.length(), source.samples[0].size());
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < source.samples[0].size(); ++i)
            ASSERT_NEAR(back.samples[c][i] - 28800.0, source.samples[c][i], 3600.0 / 4096.0 / 2);
}

// ---- readers ----------------------------------------------------------------------------

TEST(Readers, LabelsMatchIgnoringCaseSpacesAndTrailingDots) {
    // The list holds both "Fp1." and "Fp1" so that preference shows. Trailing dots are forgiven in
    // the file's label but not in the name asked for: "Fp1" picks index 3, the match that needs no
    // dots dropped, over index 1, and "FP2." finds nothing because the label " FP2 " has no dot.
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
        // as spreadsheets save it: byte-order mark and CRLF; quoted names, ';' and decimal commas
        {"\xEF\xBB\xBF"
         "FP7,FP8\r\n1,2\r\n3,4\r\n",
         "",
         {1, 2},
         "FP7/FP8"},
        {"\"Time\";\"Fp1\";\"Fp2\"\n0,000;1,5;-2,25\n0,004;3;4\n", "", {1.5, -2.25}, "Fp1/Fp2"},
        // old line ends (a lone CR); quoted names holding the separator, or a doubled quote
        {"FP7,FP8\r1,2\r3,4\r", "", {1, 2}, "FP7/FP8"},
        {"\"note, by hand\",FP7,FP8\nx,1,2\ny,3,4\n", "", {1, 2}, "FP7/FP8"},
        // rows ended by a separator: an empty cell is no name
        {"1,2,\n3,4,\n", "", {1, 2}, "column 1/column 2"},
        {"\"Fp1; left\";\"Fp2 \"\"b\"\"\"\n1;2\n3;4\n",
         "Fp1; left,Fp2 \"b\"",
         {1, 2},
         "Fp1; left/Fp2 \"b\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        InputOptions options;
        std::string ch = c.channels;
        if (!ch.empty()) {
            options.channels[0] = ch.substr(0, ch.find(','));
            options.channels[1] = ch.substr(ch.find(',') + 1);
        }
        WholeRecording rec = read_recording(dir.file("in.csv", c.content), options);
        ASSERT_GE(rec.length(), 2u);
        EXPECT_EQ(rec.samples[0][0], c.first[0]);
        EXPECT_EQ(rec.samples[1][0], c.first[1]);
        EXPECT_EQ(rec.labels[0] + "/" + rec.labels[1], c.labels);
    }
}

TEST(Readers, CsvCellsReadAsTheCLibraryReadsThem) {
    // Bare decimals take a fast path; every spelling must give strtod's bits.
    TempDir dir;
    const char *cells[] = {"1.5",
                           "+1.5",
                           " 2 ",
                           "-0",
                           "0.1",
                           "0x1.8p1",
                           "1e-310",
                           "4.9406564584124654e-324",
                           "123456.789012345678901234567890",
                           "-7.0000000000000000000000000001",
                           "900719.92547409935",
                           "2.2250738585072011e-308"};
    for (const char *cell : cells) {
        SCOPED_TRACE(cell);
        std::string csv = "FP7,FP8\n";
        for (int i = 0; i < 3; ++i) csv += std::string(cell) + ",1\n";
        WholeRecording rec = read_recording(dir.file("in.csv", csv), InputOptions{});
        ASSERT_GE(rec.length(), 1u);
        EXPECT_EQ(hex(rec.samples[0][0]), hex(std::strtod(cell, nullptr)));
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
    WholeRecording rec = read_recording(dir.file("muse.csv", csv), options);
    EXPECT_EQ(rec.source_rate, 256.0);
    EXPECT_NEAR(static_cast<double>(rec.length()), n * 250.0 / 256.0, 1.0);
    // Away from the edges the 10 Hz sine is the same sine at 250 Hz.
    for (std::size_t i = 250; i + 250 < rec.length(); ++i)
        ASSERT_NEAR(rec.samples[0][i],
                    40.0 * std::sin(2 * M_PI * 10.0 * static_cast<double>(i) / 250.0), 0.2)
            << i;
}

// A two-signal EDF (labels Fp1, Fp2, microvolts) of `records` data records of `duration`
// seconds with `per_record` samples each, every sample the digital value `digital`.
std::string edf_file(int records, const char *duration, int per_record, int16_t digital = 100) {
    edftest::Header h = edftest::frontal_pair(per_record);
    h.records = records;
    h.duration = duration;
    return h.file(digital);
}

// Every sample written as an integer, with a time column at `rate` rounded to milliseconds
// as exports do; `gaps` lists the rows whose FP8 cell is left empty.
std::string timed_csv(const std::vector<std::array<int, 2>> &samples, double rate,
                      const std::vector<std::size_t> &gaps = {}) {
    std::string csv = "timestamps,FP7,FP8\n";
    char buf[64];
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Three decimals make the steps uneven at rates such as 256 Hz: rows 4 to 6 fall at 0.016,
        // 0.020 and 0.023, so a single step says 3 or 4 ms while the span as a whole still gives
        // the rate.
        std::snprintf(buf, sizeof buf, "%.3f,%d,", static_cast<double>(i) / rate, samples[i][0]);
        csv += buf;
        if (std::find(gaps.begin(), gaps.end(), i) == gaps.end())
            csv += std::to_string(samples[i][1]);
        csv += "\n";
    }
    return csv;
}

std::vector<std::array<int, 2>> sine_samples(std::size_t n, double rate) {
    std::vector<std::array<int, 2>> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        // Rounded to integers so that the CSV text holds the samples exactly and no decimal
        // conversion can blur a comparison. The channels differ in frequency, amplitude and
        // offset, so swapped columns would show.
        s[i] = {static_cast<int>(std::lround(30 * std::sin(2 * M_PI * 10 * t))),
                static_cast<int>(std::lround(20 * std::sin(2 * M_PI * 6 * t) + 5))};
    }
    return s;
}

// The span comes from the first and last rows, the rows between counted by their line
// ends: every form of line end, comments and blank lines anywhere, a quoted last time give
// the plain file's rate, (rows - 1) / (last - first), and samples.
TEST(Readers, TimeColumnSpanInEveryLineForm) {
    TempDir dir;
    const std::string plain = timed_csv(sine_samples(30 * 256, 256.0), 256.0);
    const WholeRecording want = read_recording(dir.file("plain.csv", plain), InputOptions());
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    const std::size_t last = plain.rfind(',', plain.rfind(',') - 1);  // the last row's time
    const std::size_t row = plain.rfind('\n', last) + 1;
    std::string quoted = plain;
    quoted.insert(last, "\"").insert(row, "\"");
    const std::string forms[] = {
        replaced(plain, "\n", "\r\n"),
        replaced(plain, "\n", "\r"),
        "# exported\n\n" + replaced(plain, "\n0.500,", "\n# a note\n   \n0.500,") + "\n \n# end\n",
        replaced(plain, "\n", "\r\n") + "\r\n\r\n",
        quoted,
        plain.substr(0, plain.size() - 1),  // no line end after the last row
        replaced(plain, "\n", "\n \t"),     // rows that start with blanks
    };
    for (const std::string &form : forms) {
        SCOPED_TRACE(form.substr(0, 40));
        const WholeRecording rec = read_recording(dir.file("form.csv", form), InputOptions());
        EXPECT_TRUE(rec.rate_from_time);
        EXPECT_DOUBLE_EQ(rec.source_rate, (30.0 * 256 - 1) / 29.996);
        EXPECT_EQ(rec.samples[0], want.samples[0]);
        EXPECT_EQ(rec.samples[1], want.samples[1]);
    }
}

TEST(Readers, TimeColumnGivesTheRateOverItsSpan) {
    TempDir dir;
    // Two minutes at 256 Hz, times rounded to milliseconds: single steps are 3, 4 or 5 ms.
    std::string path = dir.file("muse.csv", timed_csv(sine_samples(120 * 256, 256.0), 256.0));
    WholeRecording rec = read_recording(path, InputOptions());
    EXPECT_TRUE(rec.rate_from_time);
    // (rows - 1) / (last - first): 30719 / 119.996
    EXPECT_DOUBLE_EQ(rec.source_rate, 30719.0 / 119.996);
    EXPECT_NEAR(static_cast<double>(rec.length()), 120 * 250, 1);
    EXPECT_TRUE(rec.warnings.empty());

    Outcome r = run("'" + kTool + "' '" + path + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(table(r.out, {"muse.csv"})["duration (s)"][0], "120.0");
    EXPECT_EQ(table(r.out, {"muse.csv"})["source rate (Hz)"][0], "256.00 (from time column)");
    EXPECT_EQ(r.err, "");
    // A given rate wins; more than 1 % away from the time column's it warns.
    r = run("'" + kTool + "' --rate 250 '" + path + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(table(r.out, {"muse.csv"})["duration (s)"][0], "122.9");
    EXPECT_NE(r.err.find("alg-replay: warning: " + path +
                         ": --rate 250 disagrees with the time column (256"),
              std::string::npos)
        << r.err;
    r = run("'" + kTool + "' --rate 254 '" + path + "'");  // within 1 %
    EXPECT_EQ(r.err, "");
    // Steps that go back or repeat within a span that goes forward are clock jitter: 251 rows
    // from 0 to 1 s are 250 samples per second whatever lies between.
    std::string jitter = "time,FP7,FP8\n";
    for (int i = 0; i <= 250; ++i) {
        double t = i == 250      ? 1.0
                   : i % 7 == 3  ? (i - 2) / 250.0
                   : i % 11 == 5 ? (i - 1) / 250.0
                                 : i / 250.0;
        jitter += std::to_string(t) + ",1,2\n";
    }
    WholeRecording j = read_recording(dir.file("jitter.csv", jitter), InputOptions());
    EXPECT_EQ(j.source_rate, 250.0);
    EXPECT_TRUE(j.rate_from_time);
}

// Replays a file with holes, then the same file with the holes already filled in by hand, and
// requires the same table and the same CSV bytes. Filling must therefore happen before the
// analysis and use straight-line interpolation, or the nearest value at the ends.
TEST(Readers, FilledGapsReplayAsTheInterpolatedRecording) {
    TempDir dir;
    std::vector<std::array<int, 2>> samples = sine_samples(5000, 250.0);
    // Gaps of 3 samples between integers: the interpolated values are exact quarters.
    std::vector<std::size_t> gaps;
    // The holes cover each kind of position: the first sample, a run of exactly the permitted 3, a
    // single one, and a run reaching the last sample. That makes 1 + 3 + 1 + 2 = 7 filled samples.
    for (std::size_t start : {0u, 1000u, 1001u, 1002u, 3000u, 4998u, 4999u}) gaps.push_back(start);
    std::string gapped = dir.file("gapped.csv", timed_csv(samples, 250.0, gaps));
    std::string full = "timestamps,FP7,FP8\n";
    // The FP8 cell as the reader should have filled it. Inside the long hole, sample 1001 lies at
    // (1001 - 999) / 4, halfway between samples 999 and 1003. With 17 significant digits the text
    // reads back to the same double.
    auto fp8 = [&](std::size_t i) -> std::string {
        char buf[32];
        double v = samples[i][1];
        if (i == 0) v = samples[1][1];  // before the first: the nearest
        if (i >= 1000 && i <= 1002)     // between 999 and 1003
            v = samples[999][1] +
                (samples[1003][1] - samples[999][1]) * static_cast<double>(i - 999) / 4.0;
        if (i == 3000) v = (samples[2999][1] + samples[3001][1]) / 2.0;
        if (i >= 4998) v = samples[4997][1];  // after the last: the nearest
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    };
    char buf[64];
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%.3f,%d,", static_cast<double>(i) / 250.0, samples[i][0]);
        full += buf + fp8(i) + "\n";
    }
    std::string interpolated = dir.file("full.csv", full);

    Outcome a = run("cd '" + dir.path + "' && '" + kTool + "' --exact --fill-gaps 3 --csv a.csv '" +
                    gapped + "'");
    Outcome b =
        run("cd '" + dir.path + "' && '" + kTool + "' --exact --csv b.csv '" + interpolated + "'");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    auto ta = table(a.out, {"gapped.csv"}), tb = table(b.out, {"full.csv"});
    EXPECT_EQ(ta["samples filled"][0], "7");
    EXPECT_EQ(tb["samples filled"][0], "0");
    // File name and fill count are the rows that must differ between the runs; once they are
    // removed the remaining tables can be compared whole.
    ta.erase("file");
    tb.erase("file");
    ta.erase("samples filled");
    tb.erase("samples filled");
    EXPECT_EQ(ta, tb);
    EXPECT_EQ(slurp(dir.path + "/a.csv"), slurp(dir.path + "/b.csv"));

    // One more missing sample makes a run of 4: refused, naming where it grew too long.
    gaps.push_back(1003);
    Outcome c = run("'" + kTool + "' --fill-gaps 3 '" +
                    dir.file("long.csv", timed_csv(samples, 250.0, gaps)) + "'");
    EXPECT_EQ(c.status, 2);
    EXPECT_NE(c.err.find("long.csv:1005: column 3: more than 3 missing or unusable samples"),
              std::string::npos)
        << c.err;
}

TEST(Readers, FrameLogHeaderNamesItsLayout) {
    TempDir dir;
    WholeRecording source;
    source.name = "ramp";
    for (int i = 0; i < 1000; ++i) {
        source.samples[0].push_back(i * 0.5);
        source.samples[1].push_back(-i * 0.5);
    }
    std::string log = dir.path + "/rv.log";
    write_frame_log(source, Layout::rv7345, log);
    WholeRecording back = read_recording(log, InputOptions());
    EXPECT_EQ(back.format, "frames rv7345");
    EXPECT_NEAR(back.samples[0][999] - 28800.0, 499.5, 3600.0 / 4096.0 / 2);
}

// A byte-order mark and either line end are read as the plain log; without a header, a log
// read with the other layout is named by the spacing of its time markers (1000 samples).
TEST(Readers, FrameLogTextFormsAndTheWrongLayout) {
    TempDir dir;
    WholeRecording source;
    source.name = "sine";
    for (int i = 0; i < 9000; ++i) {
        source.samples[0].push_back(40 * std::sin(i * 0.05));
        source.samples[1].push_back(-30 * std::cos(i * 0.07));
    }
    for (Layout layout : {Layout::main, Layout::rv7345}) {
        SCOPED_TRACE(layout_name(layout));
        std::string log = dir.path + "/plain.log";
        write_frame_log(source, layout, log);
        const std::string text = slurp(log), frames = text.substr(text.find('\n') + 1);
        std::string cr = text, crlf;
        std::replace(cr.begin(), cr.end(), '\n', '\r');
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const WholeRecording plain = read_recording(log, InputOptions());
        for (const std::string &form : {kByteOrderMark + text, cr, crlf}) {
            WholeRecording r = read_recording(dir.file("form.log", form), InputOptions());
            EXPECT_EQ(r.format, plain.format);
            EXPECT_EQ(r.samples[0], plain.samples[0]);
            EXPECT_EQ(r.samples[1], plain.samples[1]);
        }
        const std::string bare = dir.file("bare.log", frames);
        auto read_as = [&bare](Layout l) {
            InputOptions options;
            options.layout = l;
            return read_recording(bare, options);
        };
        EXPECT_TRUE(read_as(layout).warnings.empty());
        const Layout wrong = layout == Layout::main ? Layout::rv7345 : Layout::main;
        WholeRecording misread = read_as(wrong);
        ASSERT_EQ(misread.warnings.size(), 1u);
        EXPECT_NE(misread.warnings[0].find(std::string("under the ") + layout_name(wrong) +
                                           " layout, 1000 under the " + layout_name(layout) +
                                           " layout (the headband sends one every 1000): the log "
                                           "looks like the " +
                                           layout_name(layout) + " layout"),
                  std::string::npos)
            << misread.warnings[0];
        EXPECT_EQ(misread.format, std::string("frames ") + layout_name(wrong));  // as asked
    }
}

// ---- errors: one line on standard error, exit status 2 ---------------------------------

// A recording of two signals at 64 Hz (one-sample data records) of `samples` per channel, a
// week (151200000 samples at 250 Hz) being 38707200: a header over a sparse file, the first
// record 10 V, beyond what a sample may be, so a recording the length check accepts is still
// refused, at its first sample.
std::string week_edf(const TempDir &dir, const std::string &name, long long samples) {
    edftest::Header h = edftest::frontal_pair(1);
    h.records = samples;
    h.duration = "0.015625";
    for (edftest::Signal &s : h.signals) s.unit = "V";  // 100 digital steps of 0.1 V
    const std::string path = dir.file(name, h.text() + h.record(100));
    EXPECT_EQ(truncate(path.c_str(),
                       static_cast<off_t>(h.text().size()) + 4 * static_cast<off_t>(samples)),
              0);
    return path;
}

// Refused runs, each asking for every output: status 2, one line on standard error naming the
// fault (and, for an output, both files), nothing on standard output, and the folder as it
// was: every input unchanged, no output, no temporary file.
TEST(Errors, RefusedRunsSayWhyAndLeaveTheFolderAsItWas) {
    TempDir dir;
    const std::string edf = slurp(kEyesOpen);
    std::string garbage(512, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 3);
    std::string wave = "FP7,FP8\n";
    for (int i = 0; i < 2000; ++i)
        wave += std::to_string(i % 13 - 6) + "," + std::to_string(i % 7 - 3) + "\n";
    {
        WholeRecording rec;
        rec.name = "flat";
        rec.samples[0].assign(600, 1.0);
        rec.samples[1].assign(600, 2.0);
        write_frame_log(rec, Layout::main, dir.path + "/main.log");
    }
    edftest::Header volts = edftest::frontal_pair(100);
    for (edftest::Signal &s : volts.signals) s.unit = "V";
    // Two records of 200 samples per signal, 3 bytes each, cut after 1000 bytes of samples.
    edftest::Header bdf = edftest::frontal_pair(200, true);
    bdf.records = 2;
    const std::size_t bdf_size = 256 * 3 + 2 * 2 * 200 * 3, bdf_cut = 256 * 3 + 1000;
    dir.file("cut.bdf", bdf.file(100).substr(0, bdf_cut));
    dir.file("head.edf", edf.substr(0, 300));
    dir.file("noise.bin", garbage);
    dir.file("v.csv", wave);
    dir.file("x.edf", edf);
    dir.file("cut.edf", edf.substr(0, edf.size() / 2));
    dir.file("slow.edf", edf_file(1, "1000", 1));
    dir.file("fast.edf", edf_file(2, "0.000001", 1));
    dir.file("volts.edf", volts.file(100));  // 100 digital steps of 0.1 V: 10 V
    week_edf(dir, "week.edf", 38707200);
    week_edf(dir, "week1.edf", 38707201);
    symlink("v.csv", (dir.path + "/link.csv").c_str());
    link((dir.path + "/v.csv").c_str(), (dir.path + "/hard.csv").c_str());
    symlink("/proc/self/fd/1", (dir.path + "/stdout-link").c_str());
    mkdir((dir.path + "/folder").c_str(), 0755);
    mkfifo((dir.path + "/fifo").c_str(), 0644);
    mkdir((dir.path + "/d1").c_str(), 0755);
    mkdir((dir.path + "/d2").c_str(), 0755);
    dir.file("d1/x.csv", wave);
    dir.file("d2/x.csv", wave);
    dir.file("plain.csv", "a,b\n1,2\n");
    dir.file("named.csv", "FP7,FP8\n1,2\n");
    dir.file("frames.log", "# log\n00030000\n0003zz00\n");
    dir.file("short.csv", "FP7,FP8\n1,2\n3,x\n");
    dir.file("nan.csv", "FP7,FP8\n1,2\nnan,3\n");
    dir.file("empty_cell.csv", "FP7,FP8\n1,2\n3,\n4,5\n");
    dir.file("inf.csv", "FP7;FP8\n1;-inf\n");
    dir.file("huge.csv", "1,2\n1e300,2\n");
    dir.file("empty.csv", "");
    dir.file("header.csv", "FP7,FP8\r\n");
    dir.file("comments.log", "# frame log (main layout) of x\n");
    dir.file("one.csv", "1,2\n");
    dir.file("ms.csv", "time,FP7,FP8\n0,1,2\n4,3,4\n8,5,6\n");
    dir.file("nul.csv", std::string("FP7,FP8\n1,2\n12\0garbage,3\n", 25));
    dir.file("t_nan.csv", "time,FP7,FP8\n0,1,2\nnan,3,4\n0.008,5,6\n");
    dir.file("t_one.csv", "time,FP7,FP8\n0.5,1,2\n");
    dir.file("t_flat.csv", "time,FP7,FP8\n5,1,2\n5,3,4\n5,5,6\n");
    dir.file("t_back.csv", "time,FP7,FP8\n0.008,1,2\n0.004,3,4\n0,5,6\n");
    dir.file("ab.csv", "a,\"b, c\"\n1,2\n");
    // Annotations: dates that do not exist, a negative duration in the second data record, a
    // file cut inside its only record, UTF-16, a line of a megabyte.
    const std::string dates = "onset,duration,description\n";
    dir.file("month13.csv", dates + "2001-13-01 00:00:00,30,Sleep stage W\n");
    dir.file("feb30.csv", dates + "2001-02-30 00:00:00,30,Sleep stage W\n");
    dir.file("date_nan.csv", dates + "2001-09-09 01:46:nan,30,Sleep stage W\n");
    dir.file("date_inf.csv", dates + "2001-09-09 01:46:inf,30,Sleep stage W\n");
    dir.file("negative.edf", edftest::edf_plus({edftest::tal("+0", "", {""}),
                                                edftest::tal("+30", "", {""}) +
                                                    edftest::tal("+30", "-30", {"Sleep stage W"})},
                                               30, 0));
    const std::string scored =
        edftest::edf_plus({edftest::tal("+0", "", {""}) + edftest::tal("+0", "30", {"W"})}, 30, 0);
    dir.file("scored_cut.edf", scored.substr(0, scored.size() - 20));
    dir.file("utf16.csv", std::string("\xFF\xFEo\0n\0s\0e\0t\0", 12));
    const std::string x64(kQuotedBytes, 'x');
    dir.file("long_line.csv", dates + x64 + std::string(1 << 20, 'x') + ",1,W\n");
    const std::string half = std::to_string(edf.size() / 2), whole = std::to_string(edf.size());
    const std::string missing_dir = "/nonexistent-alg-replay-dir/";
    std::string eleven_files;
    for (int k = 0; k < 11; ++k) eleven_files += " x.edf";
    const std::string too_long =
        ": recording too long to replay (the longest is a week at 250 Hz, 151200000 samples)";
    struct Case {
        std::string args, message;
    };
    std::vector<Case> cases = {
        // options
        {"--plot chart.gif x.edf", "--plot needs a file name ending in .png or .svg"},
        {"--layout rv7346", "--layout must be main or rv7345"},
        {"--rate -5 x.csv", "--rate is -5 samples per second, outside the accepted 64 to 100000"},
        {"--rate 1e7 x.csv",
         "--rate is 1e+07 samples per second, outside the accepted 64 to 100000"},
        {"--rate 10 x.csv", "--rate is 10 samples per second, outside the accepted 64 to 100000"},
        {"--rate fast x.csv", "--rate needs a number of samples per second, not \"fast\""},
        {"--rate 63.99999 x.csv",
         "--rate is 63.99999 samples per second, outside the accepted 64 to 100000"},
        {"--fill-gaps -1 x.csv", "--fill-gaps needs a number of samples from 0 to 100000"},
        {"--frobnicate", "unknown option --frobnicate"},
        // outputs that are inputs, or each other, or not regular files, or cannot be written
        {"--csv v.csv v.csv", "--csv v.csv is the input v.csv: an output never replaces an input"},
        {"--json x.edf x.edf", "--json x.edf is the input x.edf"},
        {"--encode hard.csv v.csv", "--encode hard.csv is the input v.csv"},
        {"--csv ./d1/../v.csv link.csv", "--csv ./d1/../v.csv is the input link.csv"},
        {"--encode link.csv x.edf", "--encode link.csv: is a symbolic link, not a regular file"},
        {"--json stdout-link v.csv", "--json stdout-link: is a symbolic link"},
        {"--json folder v.csv", "--json folder: is a directory, not a regular file"},
        {"--csv fifo v.csv", "--csv fifo: is a FIFO, not a regular file"},
        {"--csv /dev/null v.csv", "--csv /dev/null: is a character device"},
        {"--csv s --json s v.csv", "--csv s and --json s are the same file"},
        {"--csv s --json ./d1/../s v.csv", "--csv s and --json ./d1/../s are the same file"},
        {"--csv w.csv --json w-d1-x.csv d1/x.csv d2/x.csv",
         "--csv (for d1/x.csv) w-d1-x.csv and --json w-d1-x.csv are the same file"},
        {"--csv - --json - v.csv", "--csv - and --json - would both write to standard output"},
        {"--csv - v.csv x.edf", "--csv (for v.csv) - and --csv (for x.edf) - would both write"},
        {"--encode - v.csv", "--encode cannot write to standard output"},
        {"--csv nowhere/w.csv v.csv", "--csv nowhere/w.csv: cannot write: No such file"},
        {"--csv " + missing_dir + "w.csv x.edf", "--csv " + missing_dir + "w.csv: cannot write"},
        {"--json " + missing_dir + "r.json x.edf",
         "--json " + missing_dir + "r.json: cannot write"},
        {"--plot " + missing_dir + "c.svg x.edf", "--plot " + missing_dir + "c.svg: cannot write"},
        // inputs refused, with what is wrong
        {"missing.edf", "missing.edf: cannot open file"},
        {"'" + dir.path + "'", ": is a directory: --batch OUTDIR replays every recording in a"},
        {eleven_files, "at most ten files per run (one device slot each): --batch OUTDIR"},
        {"noise.bin", "noise.bin: unknown format"},
        {"head.edf", "head.edf: not a readable EDF/EDF+/BDF file"},
        {"cut.edf", "cut.edf: not a readable EDF/EDF+/BDF file (truncated: the header describes " +
                        whole + " bytes, the file has " + half + ")"},
        {"cut.bdf", "cut.bdf: not a readable EDF/EDF+/BDF file (truncated: the header describes " +
                        std::to_string(bdf_size) + " bytes, the file has " +
                        std::to_string(bdf_cut) + ")"},
        {"week.edf", "week.edf: data record 1, channel \"Fp1\": sample missing"},
        {"week1.edf", "week1.edf" + too_long},
        {"--channels Cz9,Fp2 x.edf",
         "no channel labelled \"Cz9\" (the file has: Fc5., Fc3., Fc1., Fcz., Fc2."},
        {"plain.csv", "no frontal channel pair"},
        {"ab.csv",
         "no frontal channel pair (FP7/FP8, Fp1/Fp2, AF7/AF8, F7/F8); name two with "
         "--channels A,B (the file has: a, b, c)"},
        {"--channels FP7,Oz named.csv", "no channel labelled \"Oz\""},
        {"frames.log", "frames.log:3: malformed frame line"},
        {"short.csv", "short.csv:3: column 2 is not a number"},
        {"--format csv nul.csv", "nul.csv:3: column 1 is not a number"},
        {"nan.csv", "nan.csv:3: column 1: sample missing, not finite or beyond 1 V"},
        {"empty_cell.csv", "empty_cell.csv:3: column 2: sample missing"},
        {"inf.csv", "inf.csv:2: column 2: sample missing"},
        {"huge.csv", "huge.csv:2: column 1: sample missing"},
        {"empty.csv", "empty.csv: no samples"},
        {"header.csv", "header.csv: no samples"},
        {"comments.log --format frames", "comments.log: no samples"},
        {"--rate 501 one.csv", "one.csv: too short to resample to 250 Hz (1 samples at 501 Hz)"},
        {"slow.edf",
         "slow.edf: channel \"Fp1\" is 0.001 samples per second, outside the accepted 64 to "
         "100000"},
        {"fast.edf", "fast.edf: channel \"Fp1\" is 1e+06 samples per second, outside the accepted"},
        {"volts.edf",
         "volts.edf: data record 1, channel \"Fp1\": sample missing, not finite or beyond 1 V"},
        {"ms.csv",
         "ms.csv: the time column (in seconds) gives a rate that is 0.25 samples per second"},
        {"--layout rv7345 main.log",
         "main.log: the log's header names the main layout, not --layout rv7345"},
        {"t_nan.csv",
         "t_nan.csv:3: the time column \"time\" (column 1) is not a finite number of seconds"},
        {"t_one.csv", "t_one.csv: the time column \"time\" (column 1) has fewer than two values"},
        {"t_flat.csv",
         "t_flat.csv: the time column \"time\" (column 1) goes from 5 s to 5 s, not "
         "forward"},
        {"t_back.csv", "goes from 0.008 s to 0 s, not forward"},
        {"--annotations month13.csv v.csv",
         "month13.csv:2: onset \"2001-13-01 00:00:00\" is not a number of seconds or a date"},
        {"--annotations feb30.csv v.csv", "feb30.csv:2: onset \"2001-02-30 00:00:00\" is not"},
        {"--annotations date_nan.csv v.csv", "date_nan.csv:2: onset \"2001-09-09 01:46:nan\" is"},
        {"--annotations date_inf.csv v.csv", "date_inf.csv:2: onset \"2001-09-09 01:46:inf\" is"},
        {"--annotations negative.edf v.csv",
         "negative.edf: data record 2: the annotation at +30 s has a negative duration, -30 s"},
        {"--annotations scored_cut.edf v.csv",
         "scored_cut.edf: truncated: the header describes " + std::to_string(scored.size()) +
             " bytes, the file has " + std::to_string(scored.size() - 20)},
        {"--annotations utf16.csv v.csv", "utf16.csv: UTF-16 text, not read"},
        {"--annotations long_line.csv v.csv",
         "long_line.csv:2: onset \"" + x64 + "...\" is not a number of seconds or a date"},
    };
    // A full disk, where a small file system can be mounted (as root): filled, then written.
    TempDir disk;
    const std::string full = disk.path + "/full";
    mkdir(full.c_str(), 0755);
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + full + "' 2>/dev/null";
    const bool mounted = geteuid() == 0 && std::system(mount.c_str()) == 0;
    std::map<std::string, std::string> full_before;
    if (mounted) {
        const std::string fill = "head -c 1M /dev/zero >'" + full + "/filler' 2>/dev/null || true";
        EXPECT_EQ(std::system(fill.c_str()), 0);
        full_before = snapshot(full);
        cases.push_back({"--json " + full + "/r.json v.csv",
                         full + "/r.json: cannot write: No space left on device"});
    }
    const std::string outputs = " --csv w.csv --json r.json --plot c.png --encode e.log ";
    const auto before = snapshot(dir.path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run("cd '" + dir.path + "' && '" + kTool + "'" + outputs + c.args);
        expect_refused(r, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(dir.path), before);
    }
    if (mounted) {
        EXPECT_EQ(snapshot(full), full_before);
        EXPECT_EQ(std::system(("umount '" + full + "'").c_str()), 0);
    }
    // The builders make files the reader accepts: 2 s of 200 Hz samples of 10 uV.
    const std::pair<std::string, const char *> built[] = {{edf_file(2, "1", 200), "EDF"},
                                                          {bdf.file(10), "BDF"}};
    for (const auto &[bytes, format] : built) {
        WholeRecording ok = read_recording(dir.file("ok.edf", bytes), InputOptions());
        EXPECT_EQ(ok.format, format);
        EXPECT_EQ(ok.source_rate, 200.0);
        EXPECT_EQ(ok.length(), 500u);
        EXPECT_NEAR(ok.samples[0][250], 10.0, 1e-6);
    }
}

// Per-file outputs of inputs with the same file name are told apart by their folders, and
// "-" sends a text to standard output (the summary to standard error).
TEST(Outputs, SameNamedInputsAndStandardOutput) {
    TempDir dir;
    mkdir((dir.path + "/d1").c_str(), 0755);
    mkdir((dir.path + "/d2").c_str(), 0755);
    std::string edf = slurp(kEyesOpen);
    dir.file("d1/x.edf", edf);
    dir.file("d2/x.edf", slurp(kEyesClosed));
    // The closing ls adds the folder's listing to the captured output and, being the last command,
    // decides the status. It runs only if the tool succeeded.
    Outcome r = run("cd '" + dir.path + "' && '" + kTool +
                    "' --csv w.csv --plot c.svg d1/x.edf d2/x.edf && ls");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("chart: c-d1-x.svg\nchart: c-d2-x.svg\n"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dir.path + "/w-d1-x.csv").substr(0, 7), "time_s,");
    // Different contents show that each file holds its own input's windows and that the second did
    // not overwrite the first.
    EXPECT_NE(slurp(dir.path + "/w-d1-x.csv"), slurp(dir.path + "/w-d2-x.csv"));

    Outcome file = run("cd '" + dir.path + "' && '" + kTool + "' --json r.json d1/x.edf");
    Outcome piped = run("cd '" + dir.path + "' && '" + kTool + "' --json - d1/x.edf");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The piped text must equal the file byte for byte, so nothing else may be printed on standard
    // output, while the summary that normally goes there must arrive unchanged on standard error.
    EXPECT_EQ(piped.out, slurp(dir.path + "/r.json"));
    EXPECT_EQ(piped.err, file.out);
}

// A name starts as the file name without its extension and is lengthened only where names clash:
// first by parent folders, as many as are needed, then by the extension for files in one folder,
// and at last by a number for the same path given twice.
TEST(Outputs, DistinctNamesFromThePaths) {
    struct Case {
        std::vector<std::string> inputs, names;
    } cases[] = {
        {{"/r/x.edf"}, {"x"}},
        {{"/r/x.edf", "/r/y.edf"}, {"x", "y"}},
        {{"/r/d1/x.edf", "/r/d2/x.edf"}, {"d1-x", "d2-x"}},
        {{"/a/d/x.edf", "/b/d/x.edf", "/c/y.edf"}, {"a-d-x", "b-d-x", "y"}},
        {{"/r/x.edf", "/r/./d/../x.csv"}, {"x-edf", "x-csv"}},
        {{"/r/x.edf", "/r/x.edf"}, {"x-1", "x-2"}},
        {{"/a/x.edf", "/b/x.edf", "/a/x.csv"}, {"x-edf", "b-x", "x-csv"}},
        {{"/r/.hidden", "/r/noext", "/q/noext"}, {".hidden", "r-noext", "q-noext"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inputs[0]);
        EXPECT_EQ(distinct_names(c.inputs), c.names);
    }
    EXPECT_EQ(path_with_name("out/w.csv", "d1-x"), "out/w-d1-x.csv");
    // The dot belongs to the folder out.d and the file has no extension, so the name goes at the
    // end instead of before that dot.
    EXPECT_EQ(path_with_name("out.d/w", "x"), "out.d/w-x");
}

// A destination that is no longer replaceable when the outputs are put in place stops them
// all; a rename that fails after others succeeded takes those back out.
TEST(Outputs, CommitIsAllOrNothing) {
    TempDir dir;
    const std::string a = dir.path + "/a.csv", b = dir.path + "/b.json";
    {
        // add() takes a path and its text; commit() puts the files in place. The block ends the
        // object's life before the folder is looked at, so its temporary files must be gone by
        // then.
        OutputFiles out;
        out.add(a, "A");
        out.add(b, "B");
        mkdir(b.c_str(), 0755);  // a folder took the name meanwhile
        EXPECT_THROW(
            {
                try {
                    // The inner catch checks the message and throws again, because EXPECT_THROW
                    // sees the type alone and would fail if the exception were swallowed here.
                    out.commit();
                } catch (const Error &e) {
                    EXPECT_NE(std::string(e.what()).find("b.json: is a directory"),
                              std::string::npos)
                        << e.what();
                    throw;
                }
            },
            Error);
    }
    // The folder that blocked the name was made by the test, so it is removed first; after that
    // nothing at all may remain, neither a.csv nor a temporary file.
    rmdir(b.c_str());
    EXPECT_TRUE(snapshot(dir.path).empty());

    mkdir((dir.path + "/sub").c_str(), 0755);
    const std::string c = dir.path + "/sub/c.csv";
    {
        OutputFiles out;
        // The order matters: a is added first and renamed first, so c's failure comes when one
        // file is already in place and has to be undone.
        out.add(a, "A");
        out.add(c, "C");
        // The folder moves away with c's temporary file: a is renamed, then c's rename fails.
        rename((dir.path + "/sub").c_str(), (dir.path + "/moved").c_str());
        EXPECT_THROW(out.commit(), Error);
    }
    auto left = snapshot(dir.path);
    EXPECT_EQ(left.count("a.csv"), 0u);  // put in place, then taken back out
    EXPECT_EQ(left.size(), 2u);          // "moved" and the temporary file it took along
}

// SIGINT, SIGTERM or SIGHUP during a long --encode removes its temporary file and ends the
// run by the signal.
TEST(Outputs, InterruptedEncodeLeavesNoFile) {
    TempDir dir;
    {
        std::ofstream csv(dir.path + "/long.csv");
        csv << "FP7,FP8\n";
        // Two hours of rows at 250 Hz, 1.8 million in all, keep the encoder busy long enough for
        // the signal to arrive while its temporary file exists.
        for (int i = 0; i < 250 * 3600 * 2; ++i) csv << i % 97 - 48 << "," << i % 89 - 44 << "\n";
    }
    const auto before = snapshot(dir.path);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // fork and execl are used instead of run() because the signal must reach the tool itself
        // and the test must see how it ended; a shell in between would hide both.
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(kTool.c_str(), kTool.c_str(), "--encode", "e.log", "long.csv", nullptr);
            // Reached only if execl fails. _exit leaves without running the test program's exit
            // handlers or flushing its buffers a second time in the child.
            _exit(127);
        }
        // Wait for the temporary file (names only: a cheap look), then interrupt.
        bool seen = false;
        // Looks up to 600000 times with a pause of 100 microseconds, so at least a minute passes
        // before giving up.
        for (int i = 0; i < 600000 && !seen; ++i) {
            DIR *d = opendir(dir.path.c_str());
            while (dirent *e = d ? readdir(d) : nullptr)
                seen = seen || std::strncmp(e->d_name, "e.log.tmp-", 10) == 0;
            if (d) closedir(d);
            if (!seen) usleep(100);
        }
        // A plain expectation and not an assertion: returning here would leave the child running
        // and unreaped, while the lines below still signal it and wait for it.
        EXPECT_TRUE(seen);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // The tool must die by the signal and not exit with a code of its own, so that whoever
        // started it can tell an interruption from an error.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(snapshot(dir.path), before);
        std::remove((dir.path + "/e.log").c_str());  // were the run to have finished first
    }
}

// Labels and paths of any bytes reach the JSON and the summary as valid UTF-8: Latin-1 from an
// old EDF header (as the "\xB5" of "\xB5V") transcoded, control characters in the JSON as
// \u00XX; the channels are named as the user types them, in either encoding, spaces around.
TEST(Outputs, TextIsValidUtf8WhateverTheLabelsHold) {
    struct Case {
        const char *bytes, *utf8;
    } cases[] = {
        {"Fp1", "Fp1"},
        {"\xB5V", "\xC2\xB5V"},                                              // Latin-1 micro sign
        {"\xC2\xB5V", "\xC2\xB5V"},                                          // already UTF-8
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},  // 3 and 4 bytes
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong form: two Latin-1 bytes
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},              // cut short
        {"\xFF", "\xC3\xBF"},
    };
    for (const Case &c : cases) EXPECT_EQ(utf8_text(c.bytes), c.utf8) << c.bytes;

    TempDir dir;
    edftest::Header latin1 = edftest::frontal_pair(200);
    latin1.records = 2;
    latin1.signals[0].label = "Fp1\xB5";
    for (edftest::Signal &s : latin1.signals) s.unit = "\xB5V";
    dir.file("latin1.edf", latin1.file(100));
    latin1.signals[0].label = "Fp1\x1F";
    dir.file("ctl\x01\x1F.edf", latin1.file(100));
    latin1.signals[0].label = "Fp1\\";
    dir.file("q\"b\\.edf", latin1.file(100));
    dir.file("bytes.csv", "FP7\xFF,\"FP8 \xE2\x82\xAC\"\n1,2\n3,4\n");
    struct Run {
        std::string file, channels, json;
    } runs[] = {
        {"latin1.edf", "Fp1\xC2\xB5,Fp2", "\"channels\":[\"Fp1\xC2\xB5\",\"Fp2\"]"},
        {"latin1.edf", "Fp1\xB5,Fp2", "\"channels\":[\"Fp1\xC2\xB5\",\"Fp2\"]"},
        {"bytes.csv", "FP7\xFF,FP8 \xE2\x82\xAC",
         "\"channels\":[\"FP7\xC3\xBF\",\"FP8 \xE2\x82\xAC\"]"},
        {"bytes.csv", "FP7\xC3\xBF,FP8 \xE2\x82\xAC",
         "\"channels\":[\"FP7\xC3\xBF\",\"FP8 \xE2\x82\xAC\"]"},
        {"ctl\x01\x1F.edf", "Fp1\x1F,Fp2", "\"file\":\"ctl\\u0001\\u001f.edf\""},
        {"ctl\x01\x1F.edf", "Fp1\x1F,Fp2", "\"channels\":[\"Fp1\\u001f\",\"Fp2\"]"},
        {kEyesOpen, " Fp1. , Fp2.", "\"channels\":[\"Fp1.\",\"Fp2.\"]"},
        {"q\"b\\.edf", "Fp1\\,Fp2", "\"file\":\"q\\\"b\\\\.edf\""},  // quote, backslash
        {"q\"b\\.edf", "Fp1\\,Fp2", "\"channels\":[\"Fp1\\\\\",\"Fp2\"]"},
    };
    for (const Run &c : runs) {
        SCOPED_TRACE(c.file + " " + c.channels);
        Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --json r.json --channels \"" +
                        c.channels + "\" '" + c.file + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string json = slurp(dir.path + "/r.json");
        EXPECT_EQ(utf8_text(json), json);
        EXPECT_EQ(utf8_text(r.out), r.out);
        EXPECT_NE(json.find(c.json), std::string::npos) << json.substr(0, 300);
        // Strings escape every control character: what is left are the lines between members.
        EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char b) {
            return b == '\n' || static_cast<unsigned char>(b) >= 0x20;
        }));
        std::remove((dir.path + "/r.json").c_str());
    }
}
#ifdef REPLAY_REFUSE_MALLOC
// Each allocation the library makes during a replay refused in turn (the
// preloaded refuser counts only the library's own calls), through the tool and
// through the replay library: the run fails with status 1 and "out of memory"
// (the tool writes no file), or, once the count is past the replay's
// allocations, prints what an unrefused run prints.
TEST(Errors, EachRefusedLibraryAllocationIsOutOfMemory) {
    struct FrontEnd {
        std::string command, message;
    };
    const FrontEnd front_ends[] = {
        {"'" + kTool + "' --csv w.csv '" + kEyesOpen + "'", "alg-replay: out of memory\n"},
        {"'" + std::string(REPLAY_FILE) + "' '" + kEyesOpen + "'", "out of memory\n"},
    };
    const std::string preload = "LD_PRELOAD='" + std::string(REPLAY_REFUSE_MALLOC) + "' ";
    for (const FrontEnd &f : front_ends) {
        SCOPED_TRACE(f.command);
        TempDir clean;
        const Outcome expected = run("cd '" + clean.path + "' && " + f.command);
        ASSERT_EQ(expected.status, 0) << expected.err;
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 100) << "the count never passed the replay's allocations";
            TempDir out;
            const Outcome r =
                run("cd '" + out.path + "' && ALG_REFUSE_MALLOC=" + std::to_string(n) + " " +
                    preload + f.command);
            if (r.status == 0) {
                EXPECT_EQ(r.out, expected.out);
                break;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, f.message);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(run("ls -A '" + out.path + "'").out, "");
        }
        EXPECT_GT(n, 1) << "no allocation was refused";
    }
}
#endif

// Adding an option to the tool means adding it here too; the list also holds phrases that the help
// text must contain word for word.
TEST(Errors, HelpDocumentsEveryOption) {
    Outcome r = run("'" + kTool + "' --help");
    ASSERT_EQ(r.status, 0);
    for (const char *option :
         {"--layout", "--channels", "--rate", "--fill-gaps", "--format", "--device", "--csv",
          "--json", "--plot", "--encode", "--exact", "--help", "--version", "64 Hz to 100 kHz",
          "--csv - and --json - write to standard output", "SIGINT, SIGTERM"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// ---- output files ------------------------------------------------------------------------

uint32_t big_endian(const std::string &s, std::size_t at) {
    // Bytes go through unsigned char first, since a plain char may be signed and a byte such as B0
    // would spread its sign bit over the upper bits. The bytes 00 00 04 B0 give 1200. The caller
    // must make sure that at + 3 is inside the string.
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// The number of the root <svg> element's attribute `name` (width="1200pt" or width="1200":
// cairo versions differ in the unit they write), or -1 when it has none.
double svg_length(const std::string &svg, const std::string &name) {
    std::size_t root = svg.find("<svg");
    std::size_t end = svg.find('>', root);
    // The leading blank in the pattern keeps "width" from matching inside an attribute such as
    // stroke-width. A match beyond the root element's closing '>' belongs to another element and
    // counts as none.
    std::size_t at = svg.find(" " + name + "=\"", root);
    if (root == std::string::npos || at == std::string::npos || at > end) return -1;
    // Skips the blank, the name, '=' and the opening quote, hence name.size() + 3. strtod stops at
    // the first character that is not part of a number, so "1200pt" and "1200" both give 1200.
    return std::strtod(svg.c_str() + at + name.size() + 3, nullptr);
}

TEST(Outputs, ChartsAreValidPngAndSvgOfTheChartSize) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --plot c.png '" + kEyesOpen +
                    "' && '" + kTool + "' --plot c.svg '" + kEyesOpen + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string png = slurp(dir.path + "/c.png");
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13 and
    // checksum 4. Width and height are the first two numbers of its data, at offsets 16 and 20.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), static_cast<uint32_t>(1200));
    EXPECT_EQ(big_endian(png, 20), static_cast<uint32_t>(800));
    // The last chunk ends with its 4-byte type and 4-byte checksum, so the type starts 8 bytes
    // from the end. Finding it there shows that the image was not cut short.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    std::string svg = slurp(dir.path + "/c.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(svg_length(svg, "width"), 1200.0);
    EXPECT_EQ(svg_length(svg, "height"), 800.0);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The shapes filled with the grey of bad-signal windows and of their legend key. cairo writes
// the colour as a style ("fill:rgb(50%,50%,50%);fill-opacity:0.25") or, from 1.18 on, as
// attributes (fill="rgb(50%, 50%, 50%)" fill-opacity="0.25"): each element is compared with
// spaces and quotes dropped and '=' read as ':'.
std::size_t grey_shapes(const std::string &svg) {
    std::size_t n = 0;
    // Walks from one '<' to the next and builds each element's text up to its '>', normalised as
    // described above. Colour and opacity must both be in the same element to count as one shape.
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        std::string element;
        for (std::size_t i = at + 1; i < svg.size() && svg[i] != '>'; ++i)
            if (svg[i] != ' ' && svg[i] != '"') element += svg[i] == '=' ? ':' : svg[i];
        if (element.find("fill:rgb(50%,50%,50%)") != std::string::npos &&
            element.find("fill-opacity:0.25") != std::string::npos)
            ++n;
    }
    return n;
}

TEST(Outputs, ChartShowsTheBadSignalKeyOnlyWithBadWindows) {
    // Eyes open: one bad window of 118, shaded in both panels, and the legend's key. Eyes
    // closed: every window good, so nothing grey at all.
    const std::pair<std::string, std::size_t> cases[] = {{kEyesOpen, 3}, {kEyesClosed, 0}};
    for (const auto &[recording, shapes] : cases) {
        TempDir dir;
        Outcome r =
            run("cd '" + dir.path + "' && '" + kTool + "' --plot c.svg '" + recording + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grey_shapes(slurp(dir.path + "/c.svg")), shapes) << recording;
    }
}

// Ties the three outputs of one run together: the CSV must have as many rows as the summary
// reports windows, and the JSON must agree that the recording is too short for the radar.
TEST(Outputs, CsvHasOneRowPerWindowAndJsonTheReport) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --csv w.csv --json r.json '" +
                    kEyesClosed + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = table(r.out, {"S001R02_repaired.edf"});
    std::string csv = slurp(dir.path + "/w.csv");
    std::size_t rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
    // One line end belongs to the header row, so the data rows are one fewer than the line ends.
    EXPECT_EQ(std::to_string(rows - 1), cells["windows evaluated"][0]);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "time_s,sqd_fp7,sqd_fp8,isValid,mindfulness,focus,emotion,stress,fatigue,relaxation,"
              "alphaRelative,betaRelative,thetaRelative,deltaRelative,gammaRelative,"
              "alphaAbsolute,betaAbsolute,thetaAbsolute,deltaAbsolute,gammaAbsolute");
    // 19 fields per row; the first window ends with the first block past 512 samples.
    std::string first = csv.substr(csv.find('\n') + 1);
    first = first.substr(0, first.find('\n'));
    EXPECT_EQ(std::count(first.begin(), first.end(), ','), 19);
    // Blocks hold 29 samples: 17 of them make 493, short of 512, and 18 make 522, so the first
    // window ends at 2.088 s.
    EXPECT_EQ(first.substr(0, first.find(',')), "2.088");  // 522 / 250
    std::string json = slurp(dir.path + "/r.json");
    EXPECT_EQ(json.rfind("{\"tool\":\"alg-replay\"", 0), 0u);
    EXPECT_NE(json.find("\"radar\":\"too short\""), std::string::npos);
    EXPECT_NE(json.find("\"focus_score\":{\"mean\":"), std::string::npos);
}

TEST(Outputs, CsvNumbersReadBackToTheSameBits) {
    TempDir dir;
    Outcome r = run("cd '" + dir.path + "' && '" + kTool + "' --csv w.csv '" + kEyesOpen + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    initAll();
    const std::vector<Window> windows =
        all_windows(analyse(read_recording(kEyesOpen, InputOptions()), "bits").windows);
    std::istringstream csv(slurp(dir.path + "/w.csv"));
    std::string line;
    std::getline(csv, line);  // header
    std::size_t row = 0, shorter = 0;
    while (std::getline(csv, line)) {
        ASSERT_LT(row, windows.size());
        const Window &w = windows[row++];
        std::vector<double> expected = {w.time};
        expected.insert(expected.end(), std::begin(w.index), std::end(w.index));
        expected.insert(expected.end(), std::begin(w.energy), std::end(w.energy));
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 20u);
        fields.erase(fields.begin() + 1, fields.begin() + 4);  // the quality codes and isValid
        for (std::size_t k = 0; k < expected.size(); ++k) {
            double back = std::strtod(fields[k].c_str(), nullptr);
            EXPECT_TRUE(hex(back) == hex(expected[k]) ||
                        (std::isnan(back) && std::isnan(expected[k])))
                << "row " << row << " field " << k << ": " << fields[k];
            char longest[32];
            std::snprintf(longest, sizeof longest, "%.17g", expected[k]);
            shorter += fields[k].size() < std::strlen(longest);
        }
    }
    EXPECT_EQ(row, windows.size());
    EXPECT_GT(shorter, 0u);  // not every value needs 17 digits
}

// Checks chosen lengths against their unit and step, then sweeps from a second to a day in steps
// of 7 %, requiring 5 to 10 ticks everywhere. A whole day is 24 h with a step of 2.5 h: 9 full
// steps plus the tick at zero make 10.
TEST(Outputs, TimeTicksFitTheLength) {
    struct Case {
        double seconds;
        const char *unit;
        double step;
    } cases[] = {{1, "s", 0.2},     {61, "s", 10},      {180, "s", 30},  {600, "min", 2},
                 {7200, "min", 15}, {10800, "min", 30}, {28800, "h", 1}, {86400, "h", 2.5}};
    for (const Case &c : cases) {
        TimeTicks t = time_ticks(c.seconds);
        EXPECT_STREQ(t.unit, c.unit) << c.seconds;
        EXPECT_EQ(t.step, c.step) << c.seconds;
    }
    for (double seconds = 1; seconds <= 86400; seconds *= 1.07) {
        TimeTicks t = time_ticks(seconds);
        // The small addition keeps a quotient that should be whole but lands just below it from
        // losing a tick to floor.
        double ticks = std::floor(seconds / t.unit_seconds / t.step + 1e-9) + 1;
        EXPECT_GE(ticks, 5) << seconds;
        EXPECT_LE(ticks, 10) << seconds;
    }
}

// Two hours: the bundled eyes-closed replay repeated 120 times, its windows in `windows`.
void two_hours(Replayed &night, WindowList windows) {
    reset_library();
    Replayed minute;
    const WholeRecording whole = read_recording(kEyesClosed, InputOptions());
    minute.rec = whole;
    minute.analysis = analyse(whole, "night");
    night.analysis.windows = std::move(windows);
    night.rec.name = "night";
    night.rec.format = "EDF+";
    night.rec.labels[0] = "Fp1.";
    night.rec.labels[1] = "Fp2.";
    const double span = static_cast<double>(minute.rec.length()) / kRate;
    for (int k = 0; k < 120; ++k) {
        for (Window w : all_windows(minute.analysis.windows)) {
            w.time += k * span;
            w.is_valid = w.is_valid && (k % 10 != 3);  // a bad stretch every 20 minutes
            night.analysis.windows.push_back(w);
        }
    }
    night.analysis.report = minute.analysis.report;  // for the JSON; the counts the chart shows:
    night.analysis.report.windows = night.analysis.windows.size();
    night.analysis.report.valid = 0;
    night.analysis.windows.for_each(
        [&night](const Window &w) { night.analysis.report.valid += w.is_valid != 0; });
    night.analysis.report.sleep_time = 5400;
}

// A two-hour chart.
TEST(Outputs, TwoHourChartStaysReadable) {
    TempDir dir;
    initAll();
    Replayed night;
    two_hours(night, WindowList());
    ASSERT_GT(night.analysis.windows.size(), kEnvelopeWindows);
    std::string png = dir.path + "/night.png", svg = dir.path + "/night.svg";
    write_chart(night, png, png);
    write_chart(night, svg, svg);
    release_chart_fonts();
    std::string image = slurp(png);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(big_endian(image, 16), static_cast<uint32_t>(kChartWidth));
    EXPECT_EQ(big_endian(image, 20), static_cast<uint32_t>(kChartHeight));
    // An envelope is one short stroke per pixel column and curve, not a path through every
    // window: the drawing stays small.
    EXPECT_LT(slurp(svg).size(), 1500000u);
    EXPECT_NE(slurp(svg).find("</svg>"), std::string::npos);
    if (const char *keep = std::getenv("REPLAY_KEEP_CHART"))
        std::system(("cp '" + png + "' '" + keep + "'").c_str());
}

// An SVG drawing without the numbers cairo gives its surfaces, counted over the process.
std::string without_surface_ids(const std::string &svg) {
    return std::regex_replace(svg, std::regex("id=\"surface[0-9]+\""), "id=\"surface\"");
}

// The JSON document and both charts are the same bytes from windows kept in an unnamed file
// as from windows in memory, for a chart of envelopes and one through every window.
TEST(Outputs, WindowsInAFileGiveTheSameJsonAndCharts) {
    TempDir dir;
    initAll();
    Replayed memory, file;
    two_hours(memory, WindowList());
    two_hours(file, WindowList(dir.path));
    ASSERT_TRUE(file.analysis.windows.in_file());
    ASSERT_GT(file.analysis.windows.size(), WindowList::kChunk);
    Replayed minute;
    minute.rec = read_recording(kEyesClosed, InputOptions());
    reset_library();
    minute.analysis = analyse(read_recording(kEyesClosed, InputOptions()), "minute");
    Replayed minute_file;
    minute_file.rec = minute.rec;
    minute_file.analysis.slot = minute.analysis.slot;
    minute_file.analysis.sleep_point = minute.analysis.sleep_point;
    minute_file.analysis.report = minute.analysis.report;
    minute_file.analysis.windows = WindowList(dir.path);
    minute.analysis.windows.for_each(
        [&minute_file](const Window &w) { minute_file.analysis.windows.push_back(w); });
    ASSERT_LT(minute.analysis.windows.size(), kEnvelopeWindows);
    const std::pair<const Replayed *, const Replayed *> pairs[] = {{&memory, &file},
                                                                   {&minute, &minute_file}};
    for (const auto &pair : pairs) {
        EXPECT_EQ(json_document({pair.first}, "d"), json_document({pair.second}, "d"));
        for (const char *ext : {".png", ".svg"}) {
            const std::string a = dir.path + "/a" + ext, b = dir.path + "/b" + ext;
            write_chart(*pair.first, a, a);
            write_chart(*pair.second, b, b);
            const std::string drawn = slurp(a);
            EXPECT_GT(drawn.size(), 1000u) << ext;
            EXPECT_TRUE(without_surface_ids(drawn) == without_surface_ids(slurp(b))) << ext;
        }
    }
    release_chart_fonts();
}

// ---- study mode ---------------------------------------------------------------------------

// The default workers: one per core, but only as many as the memory available holds at
// 160 MiB each, and never none.
TEST(Study, DefaultJobsAreLimitedByCoresAndMemory) {
    const unsigned long long MiB = 1ull << 20;
    struct Case {
        long cores;
        unsigned long long available;
        std::size_t jobs;
    } cases[] = {{15, 31 * 1024 * MiB, 15},
                 {15, 1024 * MiB, 6},
                 {15, 2400 * MiB, 15},
                 {15, 2399 * MiB, 14},
                 {15, 100 * MiB, 1},
                 {15, 0, 15},
                 {0, 0, 1},
                 {-1, 1024 * MiB, 1},
                 {4, 160 * MiB, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(default_jobs(c.cores, c.available), c.jobs) << c.cores << " " << c.available;
}

// A study finds a recording of every format in its folders and replays each; run again it
// redoes only the recording whose outputs another version of the tool made.
TEST(Study, EveryFormatReplayedAndAnotherVersionsOutputsRedone) {
    TempDir dir;
    mkdir((dir.path + "/in").c_str(), 0755);
    WholeRecording sine;
    sine.name = "sine";
    std::string csv = "FP7,FP8\n", tsv = "FP7\tFP8\n";
    xdftest::Writer xdf;
    const xdftest::Stream amp{1, "Amp", "EEG", "double64", 250, {"Fp1", "Fp2"}, "uV"};
    xdf.header(amp);
    std::vector<std::vector<double>> rows;
    std::vector<double> stamps;
    for (int i = 0; i < 250 * 20; ++i) {
        const double a = 40 * std::sin(i * 0.25), b = -30 * std::cos(i * 0.07);
        sine.samples[0].push_back(a);
        sine.samples[1].push_back(b);
        csv += std::to_string(a) + "," + std::to_string(b) + "\n";
        tsv += std::to_string(a) + "\t" + std::to_string(b) + "\n";
        rows.push_back({a, b});
        stamps.push_back(i / 250.0);
    }
    xdf.samples(amp, rows, stamps);
    xdf.save(dir.path + "/in/h.xdf");
    write_frame_log(sine, Layout::main, dir.path + "/in/g.log");
    edftest::Header bdf = edftest::frontal_pair(250, true);
    bdf.records = 20;
    dir.file("in/a.edf", slurp(kEyesOpen));
    dir.file("in/b.bdf", bdf.file(10));
    dir.file("in/c.rec", slurp(kEyesClosed));
    dir.file("in/d.csv", csv);
    dir.file("in/e.tsv", tsv);
    dir.file("in/f.txt", csv);
    const std::string study = "cd '" + dir.path + "' && '" + kTool + "' --batch out in";
    Outcome first = run(study);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("8 recordings, 8 replayed, 0 up to date, 0 failed"), std::string::npos)
        << first.out;
    EXPECT_EQ(run("cut -d, -f1,3 '" + dir.path + "/out/study.csv'").out,
              "path,status\nin/a.edf,ok\nin/b.bdf,ok\nin/c.rec,ok\nin/d.csv,ok\nin/e.tsv,ok\n"
              "in/f.txt,ok\nin/g.log,ok\nin/h.xdf,ok\n");
    const std::string table = slurp(dir.path + "/out/study.csv");

    // The same outputs stamped by another version, or by this one with the cells of a table
    // before its last five columns (the scored span's recall, the mean errors and IoU, the
    // scorers' pair): only that recording is replayed again.
    const std::string json = dir.path + "/out/h.json", mine = "{\"version\":\"" REPLAY_VERSION "\"";
    const std::string stamped = slurp(json);
    ASSERT_NE(stamped.find(mine), std::string::npos) << stamped.substr(0, 300);
    const std::size_t row = stamped.find("\"row\":\"");
    ASSERT_NE(row, std::string::npos);
    // the row's cells end the stamp (they may hold escaped quotes, not this)
    const std::size_t row_end = stamped.find("\"}", row);
    ASSERT_NE(row_end, std::string::npos);
    std::size_t cut = row_end;
    for (int k = 0; k < 5; ++k) cut = stamped.rfind(',', cut - 1);
    const std::string stale[] = {
        std::string(stamped).replace(stamped.find(mine), mine.size(), "{\"version\":\"0.0.1\""),
        std::string(stamped).erase(cut, row_end - cut)};
    for (const std::string &s : stale) {
        SCOPED_TRACE(s.substr(0, s.find('\n')));
        dir.file("out/h.json", s);
        Outcome again = run(study);
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_NE(again.out.find("8 recordings, 1 replayed, 7 up to date, 0 failed"),
                  std::string::npos)
            << again.out;
        EXPECT_EQ(slurp(json), stamped);
        EXPECT_EQ(slurp(dir.path + "/out/study.csv"), table);
    }
}

// ---- the C interface of libalgreplay --------------------------------------------------

struct Result {
    // Starts with null pointers so that the destructor may run even if no call was made. Do not
    // copy a Result: both copies would pass the same pointers to algreplay_free. The accessors
    // turn a null text into an empty string so that it can be compared.
    algreplay_result r{nullptr, nullptr, nullptr, nullptr};
    int status = -1;
    ~Result() { algreplay_free(&r); }
    std::string json() const { return r.json ? r.json : ""; }
    std::string csv() const { return r.csv ? r.csv : ""; }
    std::string summary() const { return r.summary ? r.summary : ""; }
    std::string error() const { return r.error ? r.error : ""; }
};

// The summary and JSON of a recording without the rows and fields naming its source.
std::string without_source(std::string text) {
    for (const char *key : {"\"file\":", "\"format\":"}) {
        std::size_t at = text.find(key);
        if (at == std::string::npos) continue;
        // Finds the opening quote of the value after the key, then the next quote, which ends it.
        // The key and its value go while the comma stays, so two JSON texts treated alike remain
        // comparable. A value with an escaped quote would be cut too early.
        std::size_t end = text.find('"', text.find('"', at + std::strlen(key)) + 1);
        text.erase(at, end + 1 - at);
    }
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("file ", 0) != 0 && line.rfind("format ", 0) != 0) out += line + "\n";
    return out;
}

// The library and the tool must give the same JSON, CSV and summary for the same file. The second
// half makes three calls in one process and also goes through the C caller.
TEST(ReplayLibrary, FileGivesWhatTheToolWrites) {
    for (const std::string &path : {kEyesOpen, kEyesClosed}) {
        SCOPED_TRACE(path);
        TempDir dir;
        Outcome tool = run("cd '" + dir.path + "' && '" + kTool + "' --json r.json --csv w.csv '" +
                           path + "'");
        ASSERT_EQ(tool.status, 0) << tool.err;
        Result lib;
        lib.status = algreplay_analyse_file(path.c_str(), nullptr, &lib.r);
        ASSERT_EQ(lib.status, 0) << lib.error();
        EXPECT_EQ(lib.r.error, nullptr);
        EXPECT_EQ(lib.json(), slurp(dir.path + "/r.json"));
        EXPECT_EQ(lib.csv(), slurp(dir.path + "/w.csv"));
        EXPECT_EQ(lib.summary(), tool.out);
    }
    // Each call starts from a new process's state: the same call again, after a replay under
    // another device name, gives the same texts.
    Result once, other, again;
    algreplay_options named{};
    named.device = "other";
    once.status = algreplay_analyse_file(kEyesOpen.c_str(), nullptr, &once.r);
    other.status = algreplay_analyse_file(kEyesClosed.c_str(), &named, &other.r);
    again.status = algreplay_analyse_file(kEyesOpen.c_str(), nullptr, &again.r);
    EXPECT_EQ(once.json(), again.json());
    EXPECT_EQ(once.csv(), again.csv());
    // The other device is the second name used here and still gets slot 0, which shows that the
    // binding made by the call before it was cleared.
    EXPECT_NE(other.json().find("\"slot\":0,"), std::string::npos);
    char first = 0;
    // Goes through the function compiled as C, which returns the first byte of the JSON; '{' shows
    // that the result structure has the same layout on both sides.
    EXPECT_EQ(c_caller_status(kEyesClosed.c_str(), &first), 0);
    EXPECT_EQ(first, '{');
    EXPECT_STREQ(algreplay_version(), REPLAY_VERSION);
}

template <class T>
bool all_zero(const T &state) {
    // Looks at the raw bytes, padding included, so it suits plain data only. A member holding -0.0
    // counts as not zero although it compares equal to 0.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&state);
    return std::all_of(bytes, bytes + sizeof state, [](unsigned char b) { return b == 0; });
}

TEST(ReplayLibrary, ResetLeavesTheStateOfANewProcess) {
    Result r;
    ASSERT_EQ(algreplay_analyse_file(kEyesOpen.c_str(), nullptr, &r.r), 0) << r.error();
    // Slots bound under any names, "temp" and a freed one among them, are all free again:
    // a new process has no slot busy (the flags start at zero).
    add_device("x");
    add_device("temp");
    delete_device("x");
    // Checks that something is there to be cleared; without it the test would pass even if
    // add_device left the flags at zero.
    ASSERT_NE(device_meet_busy, 0);
    replay::reset_library();
    EXPECT_EQ(device_meet_busy, 0);
    Result again;
    ASSERT_EQ(algreplay_analyse_file(kEyesOpen.c_str(), nullptr, &again.r), 0) << again.error();
    EXPECT_EQ(again.json(), r.json());
    // The second replay must have left traces in at least one of these structures, or the zero
    // checks after the reset would hold without any reset.
    ASSERT_FALSE(all_zero(cfg_s) && all_zero(filt1_zf_sleep) && all_zero(g_data_filt1_s));
    replay::reset_library();
    EXPECT_TRUE(all_zero(data_device0) && all_zero(filt1_zf) && all_zero(g_data_raw) &&
                all_zero(g_data_filt2));
    EXPECT_TRUE(all_zero(cfg_s) && all_zero(cfg_spindle) && all_zero(filt1_zf_sleep) &&
                all_zero(filt2_zf_s) && all_zero(g_data_filt1_s) && all_zero(g_data_filt2_s) &&
                g_time_index == 0);
}

// Sends the same samples through the in-memory call and through a CSV file and expects the same
// results. The rate of 200 Hz makes both take the resampling path, and the second case adds
// missing samples to be filled.
TEST(ReplayLibrary, SamplesGiveWhatTheirCsvGives) {
    const double rate = 200;
    const std::size_t n = 20 * 200;
    std::vector<double> fp7(n), fp8(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        fp7[i] = 31.7 * std::sin(2 * M_PI * 10.3 * t) + 4.1 * std::cos(2 * M_PI * 21 * t);
        fp8[i] = -12.9 * std::sin(2 * M_PI * 6.1 * t + 0.3) + 0.1 * static_cast<double>(i % 7);
    }
    struct Case {
        int fill_gaps;
        // Gaps at the first and last sample and a run of exactly the permitted two. A gap is an
        // empty cell in the CSV and a NaN in memory; both must be filled alike.
        std::vector<std::size_t> gaps;  // samples of fp8 missing
    } cases[] = {{0, {}}, {2, {0, 700, 701, 3999}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fill_gaps);
        TempDir dir;
        std::vector<double> gapped = fp8;
        std::string csv = "FP7,FP8\n";
        char buf[64];
        for (std::size_t i = 0; i < n; ++i) {
            bool gap = std::find(c.gaps.begin(), c.gaps.end(), i) != c.gaps.end();
            if (gap) gapped[i] = std::nan("");
            std::snprintf(buf, sizeof buf, "%.17g,", fp7[i]);
            csv += buf;
            if (!gap) {
                std::snprintf(buf, sizeof buf, "%.17g", fp8[i]);
                csv += buf;
            }
            csv += "\n";
        }
        std::string path = dir.file("two.csv", csv);
        algreplay_options opt{};
        opt.rate = rate;
        opt.fill_gaps = c.fill_gaps;
        Result file, samples;
        file.status = algreplay_analyse_file(path.c_str(), &opt, &file.r);
        // The CSV has no time column, so its rate had to come from the options. The in-memory call
        // has a rate argument, and 0 in the options leaves that one in force.
        opt.rate = 0;  // the call's own rate
        samples.status =
            algreplay_analyse_samples(fp7.data(), gapped.data(), n, rate, &opt, &samples.r);
        ASSERT_EQ(file.status, 0) << file.error();
        ASSERT_EQ(samples.status, 0) << samples.error();
        EXPECT_EQ(samples.csv(), file.csv());
        EXPECT_EQ(without_source(samples.json()), without_source(file.json()));
        EXPECT_EQ(without_source(samples.summary()), without_source(file.summary()));
        EXPECT_NE(samples.json().find("\"filled\":" + std::to_string(c.gaps.size())),
                  std::string::npos);
        const std::string rows = file.csv();
        // Guards against two empty results agreeing with each other: 20 s become 5000 samples at
        // 250 Hz, far more than the 522 that the first window needs.
        EXPECT_GT(std::count(rows.begin(), rows.end(), '\n'), 30);
    }
}

TEST(ReplayLibrary, RefusedCallsSayWhy) {
    TempDir dir;
    std::string csv = dir.file("ok.csv", "FP7,FP8\n1,2\n");
    const double one[1] = {1.0}, bad[1] = {std::nan("")};
    // A call on the good file with one option changed.
    auto on_csv = [&csv](void (*change)(algreplay_options &)) {
        return [&csv, change](algreplay_result *r) {
            algreplay_options o{};
            change(o);
            return algreplay_analyse_file(csv.c_str(), &o, r);
        };
    };
    struct Case {
        const char *name;
        std::function<int(algreplay_result *)> call;
        std::string message;
    } cases[] = {
        {"null path",
         [](algreplay_result *r) { return algreplay_analyse_file(nullptr, nullptr, r); },
         "path is NULL"},
        {"missing file",
         [&](algreplay_result *r) {
             return algreplay_analyse_file((dir.path + "/none.edf").c_str(), nullptr, r);
         },
         "none.edf: cannot open file"},
        {"layout", on_csv([](algreplay_options &x) { x.layout = "rv"; }),
         "layout must be main or rv7345, not \"rv\""},
        {"format", on_csv([](algreplay_options &x) { x.format = "wav"; }),
         "format must be frames, csv, edf or xdf, not \"wav\""},
        {"rate", on_csv([](algreplay_options &x) { x.rate = 1e7; }),
         "rate is 1e+07 samples per second, outside the accepted 64 to 100000"},
        {"fill_gaps", on_csv([](algreplay_options &x) { x.fill_gaps = -1; }),
         "fill_gaps needs a number of samples from 0 to 100000"},
        {"one channel", on_csv([](algreplay_options &x) { x.channels[0] = "FP7"; }),
         "channels needs two labels, or neither"},
        {"device", on_csv([](algreplay_options &x) { x.device = ""; }),
         "device needs a non-empty name"},
        {"no samples",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 0, 250, nullptr, r);
         },
         "in-memory samples: no samples"},
        {"null channel",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, nullptr, 1, 250, nullptr, r);
         },
         "fp8 is NULL"},
        {"NaN sample",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, bad, 1, 250, nullptr, r);
         },
         "in-memory samples: fp8 sample 0: sample missing, not finite or beyond 1 V"},
        {"slow samples",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 1, 10, nullptr, r);
         },
         "rate is 10 samples per second, outside the accepted"},
        {"negative rate",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 1, -250, nullptr, r);
         },
         "rate is -250 samples per second, outside the accepted 64 to 100000"},
        {"huge negative rate",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 1, -1e9, nullptr, r);
         },
         "rate is -1e+09 samples per second, outside the accepted"},
        {"NaN rate",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 1, std::nan(""), nullptr, r);
         },
         "rate is nan samples per second, outside the accepted"},
        {"minus infinite rate",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(one, one, 1, -INFINITY, nullptr, r);
         },
         "rate is -inf samples per second, outside the accepted"},
        {"zero rate",
         [&](algreplay_result *r) { return algreplay_analyse_samples(one, one, 1, 0, nullptr, r); },
         "rate is 0 samples per second, outside the accepted"},
        // A week at 250 Hz is the longest: its length accepted, it is refused at its first
        // sample; one sample more is refused for its length before any is read.
        {"a week",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(bad, one, 7u * 24 * 3600 * 250, 250, nullptr, r);
         },
         "in-memory samples: fp7 sample 0: sample missing"},
        {"a week and a sample",
         [&](algreplay_result *r) {
             return algreplay_analyse_samples(bad, one, 7u * 24 * 3600 * 250 + 1, 250, nullptr, r);
         },
         "in-memory samples: recording too long to replay (the longest is a week at 250 Hz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result res;
        res.status = c.call(&res.r);
        EXPECT_EQ(res.status, 2);
        EXPECT_NE(res.error().find(c.message), std::string::npos) << res.error();
        EXPECT_EQ(res.r.json, nullptr);
        EXPECT_EQ(res.r.csv, nullptr);
        EXPECT_EQ(res.r.summary, nullptr);
    }
    EXPECT_EQ(algreplay_analyse_file(csv.c_str(), nullptr, nullptr), 1);  // nowhere to answer
    algreplay_free(nullptr);
    // The options reach the replay: the device's name and the chosen columns.
    std::string three = dir.file("three.csv", "a,b,c\n");
    {
        std::ofstream out(three, std::ios::app);
        for (int i = 0; i < 600; ++i) out << i % 9 << ",0," << -(i % 5) << "\n";
    }
    algreplay_options o{};
    o.device = "Tarn-EEGM-7";
    o.channels[0] = "C";
    o.channels[1] = "a";
    Result res;
    res.status = algreplay_analyse_file(three.c_str(), &o, &res.r);
    ASSERT_EQ(res.status, 0) << res.error();
    EXPECT_EQ(res.json().rfind("{\"tool\":\"alg-replay\",\"device\":\"Tarn-EEGM-7\"", 0), 0u);
    EXPECT_NE(res.json().find("\"channels\":[\"c\",\"a\"]"), std::string::npos);
    EXPECT_EQ(res.summary().rfind("alg-replay summary, device \"Tarn-EEGM-7\"\n", 0), 0u);
}

// Pages: what a page holds as text stays text, its windows decode to the values, and the
// options that cannot write a page are refused. (The pages drawn are tested in a browser.)

// `s` quoted for the shell.
std::string shell_quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::size_t count_of(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(Pages, MarkupInTheirTextsStaysText) {
    // Each hostile text ends an element, opens a comment or adds markup if written as is.
    const std::string kHostile[] = {"</script><b>x</b>", "<!--<b>", "</SCRIPT ><img src=x>",
                                    "<script>alert(1)</script>"};
    struct Case {
        const char *where;
        bool in_path;   // as the recording's folder and file name
        bool in_label;  // as the spindle label
        bool in_note;   // as an annotation's description
    };
    const Case kCases[] = {{"path", true, false, false},
                           {"label", false, true, false},
                           {"annotation", false, false, true}};
    TempDir plain_dir;
    ASSERT_EQ(run(kTool + " --html " + plain_dir.path + "/p.html " + kEyesOpen).status, 0);
    const std::string plain = slurp(plain_dir.path + "/p.html");
    for (const Case &c : kCases)
        for (const std::string &text : kHostile) {
            SCOPED_TRACE(std::string(c.where) + ": " + text);
            TempDir dir;
            std::string recording = kEyesOpen;
            if (c.in_path) {  // "</" makes a folder "<" of a slash in the text
                recording = dir.path + "/" + text + ".edf";
                const std::string folder = recording.substr(0, recording.rfind('/'));
                ASSERT_EQ(run("mkdir -p " + shell_quoted(folder) + " && cp " +
                              shell_quoted(kEyesOpen) + " " + shell_quoted(recording))
                              .status,
                          0);
            }
            const std::string note = c.in_note ? text : "spindle";
            const std::string ann = dir.file("ann.csv", "onset,duration,description\n10,1," + note +
                                                            "\n20,1,spindle " + note + "\n");
            std::string command = kTool + " --html " + shell_quoted(dir.path + "/p.html") +
                                  " --annotations " + shell_quoted(ann) + " " +
                                  shell_quoted(recording);
            if (c.in_label) command += " --spindle-label " + shell_quoted(text);
            const Outcome r = run(command);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string page = slurp(dir.path + "/p.html");
            // The page's own elements only (its two data elements and two scripts), and the
            // markup the charting library's code holds in its strings, as on a plain page.
            EXPECT_EQ(count_of(page, "<script"), 4u);
            EXPECT_EQ(count_of(page, "</script"), 4u);
            for (const char *markup : {"<!--", "<b>", "<img", "<SCRIPT", "</SCRIPT", "</b>"})
                EXPECT_EQ(count_of(page, markup), count_of(plain, markup)) << markup;
            if (c.in_note) {  // its spindle read (the second), the description not shown
                EXPECT_NE(page.find("\"annotated_spindles\":[[20,21]]"), std::string::npos);
                continue;
            }
            // the text is there, as JSON text with '<' escaped
            std::string escaped;
            for (char ch : text) escaped += ch == '<' ? std::string("\\u003c") : std::string(1, ch);
            EXPECT_NE(page.find(escaped), std::string::npos);
            if (c.in_path) {  // and as HTML text in the title
                const std::string name = text.substr(text.rfind('/') + 1) + ".edf";
                std::string html;
                for (char ch : name)
                    html += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
                EXPECT_NE(page.find("<title>" + html + "</title>"), std::string::npos) << html;
            }
        }
}

// The numbers of `line` split at commas.
std::vector<double> csv_numbers(const std::string &line) {
    std::vector<double> v;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        v.push_back(cell.empty() ? NAN : std::strtod(cell.c_str(), nullptr));
    return v;
}

// The bytes of base64 text (RFC 4648's alphabet and padding).
std::vector<unsigned char> from_base64(const std::string &text) {
    const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        if (c == '=') break;
        value = (value << 6u) | static_cast<unsigned>(kDigits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((value >> bits) & 0xffu));
        }
    }
    return out;
}

// The number after `key` in `text` from `from` on.
double number_after(const std::string &text, const std::string &key, std::size_t from) {
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(Pages, WindowsDecodeToTheValuesWithinHalfAStep) {
    const char *const kCurveNames[] = {"mindfulness", "focus",      "emotion", "stress",
                                       "fatigue",     "relaxation", "alpha",   "beta",
                                       "theta",       "delta",      "gamma"};
    const std::string kRecordings[] = {kEyesOpen, kEyesClosed};
    for (const std::string &recording : kRecordings) {
        SCOPED_TRACE(recording);
        TempDir dir;
        const Outcome r = run(kTool + " --html " + dir.path + "/p.html --csv " + dir.path +
                              "/w.csv " + shell_quoted(recording));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<double>> rows;  // the --csv values, the page's source
        std::stringstream csv(slurp(dir.path + "/w.csv"));
        std::string line;
        std::getline(csv, line);
        while (std::getline(csv, line)) rows.push_back(csv_numbers(line));
        const std::size_t n = rows.size();
        ASSERT_GT(n, 100u);
        const std::string page = slurp(dir.path + "/p.html");
        EXPECT_NE(page.find("\"windows\":{\"count\":" + std::to_string(n) + ","),
                  std::string::npos);
        const std::string open = "<script type=\"application/octet-stream\" id=\"alg-windows\">";
        const std::size_t at = page.find(open) + open.size();
        const std::vector<unsigned char> b =
            from_base64(page.substr(at, page.find("</script>", at) - at));
        // 32-bit times, 11 curves of 16 bits, two quality codes and isValid of 8 bits
        ASSERT_EQ(b.size(), n * (4 + 11 * 2 + 3));
        auto byte = [&](std::size_t k) { return std::uint32_t{b[k]}; };
        auto u16 = [&](std::size_t k) { return byte(k) | (byte(k + 1) << 8u); };
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t t = byte(4 * i) | (byte(4 * i + 1) << 8u) |
                                    (byte(4 * i + 2) << 16u) | (byte(4 * i + 3) << 24u);
            EXPECT_NEAR(t / 250.0, rows[i][0], 1e-9);
            EXPECT_EQ(b[n * 26 + i], rows[i][1]);
            EXPECT_EQ(b[n * 27 + i], rows[i][2]);
            EXPECT_EQ(b[n * 28 + i], rows[i][3]);
        }
        for (std::size_t c = 0; c < 11; ++c) {
            SCOPED_TRACE(kCurveNames[c]);
            const std::size_t meta = page.find(std::string("{\"name\":\"") + kCurveNames[c] + "\"");
            ASSERT_NE(meta, std::string::npos);
            const double lo = number_after(page, "\"min\":", meta);
            const double step = number_after(page, "\"step\":", meta);
            double hi = lo;
            for (const auto &row : rows)
                if (std::isfinite(row[4 + c])) hi = std::max(hi, row[4 + c]);
            EXPECT_NEAR(step, hi > lo ? (hi - lo) / 65534 : 1, 1e-12 * std::max(1.0, hi - lo));
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned q = u16(4 * n + 2 * (c * n + i));
                const double v = rows[i][4 + c];
                if (!std::isfinite(v)) {
                    EXPECT_EQ(q, 65535u);
                    continue;
                }
                ASSERT_LE(q, 65534u);
                EXPECT_LE(std::fabs(lo + q * step - v), step / 2 * (1 + 1e-9)) << i;
            }
        }
    }
}

TEST(Pages, OptionsThatCannotWriteAPageAreRefused) {
    TempDir dir;
    const struct {
        std::string args, message;
    } kCases[] = {
        {"--html - " + kEyesOpen, "--html needs a file name"},
        {"--html= " + kEyesOpen, "--html needs a file name"},
        {"--batch " + dir.path + "/out --html=x.html " + kData,
         "--html takes no value with --batch"},
        {"--batch " + dir.path + "/out --html=- " + kData, "--html takes no value with --batch"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.args);
        expect_refused(run(kTool + " " + c.args), c.message);
        EXPECT_FALSE(std::ifstream(dir.path + "/out/index.html").good());
    }
}

}  // namespace
