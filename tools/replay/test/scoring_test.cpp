// The sleep detector's events as the replay reads them from its state, annotation files of
// each kind, and the agreement of the events with them (counts worked out by hand).
#include <edflib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "alg_algorithm.h"
#include "algreplay.h"
#include "reading/dates.h"
#include "scoring/agreement.h"
#include "scoring/annotations.h"
#include "scoring/replayed.h"
#include "sleep/sleep_fixture.h"
#include "streaming/analysis.h"
#include "study/pooled.h"
#include "support/edf_writer.h"
#include "support/whole_recording.h"
#include "temp_dir.h"
#include "writing/events.h"
#include "writing/number.h"

namespace {

using namespace replay;
using edftest::edf_plus;
using edftest::tal;
using replaytest::slurp;
using replaytest::TempDir;

// ---- the detector's events -------------------------------------------------------------

// Six spindles of 1.2 s every 10 s from 380 s over steady 30 Hz power: the stability test
// fires at its earliest (the history full at sample 92160) and the fifth spindle's end is the
// sleep point.
const sleeptest::Night kNight{
    [](double) { return 2.0; }, sleeptest::spindle_train(380, 6), {}, 460};
constexpr int kFirstTestBlock = 92160;

WholeRecording night_recording() {
    const std::size_t n = static_cast<std::size_t>(kNight.seconds * 250);
    std::vector<double> fp7(n), fp8(n);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        fp7[i] = sleeptest::sample(kNight, static_cast<long>(i), seed);
        fp8[i] = 0.8 * fp7[i];
    }
    const double *channels[2] = {fp7.data(), fp8.data()};
    return recording_of_samples(channels, n, 250, InputOptions());
}

// The candidate's start the detector exports after each block, by the block's clock, from a
// plain loop over sleep_detect.
std::map<int, int> candidate_starts(const WholeRecording &rec) {
    reset_library();
    std::map<int, int> starts;
    double block[2][16];
    for (std::size_t at = 0; at + 16 <= rec.length(); at += 16) {
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 16; ++i) block[c][i] = rec.samples[c][at + i];
        sleep_detect(block);
        starts[g_time_index] = cfg_spindle.sp_start_ind;
    }
    return starts;
}

TEST(SleepEvents, AcceptedSpindlesAreTheDetectorsOwn) {
    const WholeRecording rec = night_recording();
    std::map<int, int> starts = candidate_starts(rec);
    reset_library();
    const Analysis a = analyse(rec, "night");
    const SleepEvents &e = a.sleep_events;
    EXPECT_EQ(e.search_from, kFirstTestBlock);
    EXPECT_EQ(e.search_from - 46080, cfg_spindle.start_count);  // the test's time lags its block
    EXPECT_EQ(e.search_test, "stability");
    ASSERT_EQ(e.spindles.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const sleeptest::Stretch &burst = kNight.spindles[k];
        const Spindle &s = e.spindles[k];
        EXPECT_EQ(s.end, cfg_spindle.spindle_catch[k]);  // the detector's own catch
        // It started where the candidate of the block before its end had started.
        EXPECT_EQ(s.start, starts.at(s.end - 16));
        EXPECT_NE(s.start, 0);
        EXPECT_GE(s.start, burst.start * 250);
        EXPECT_LE(s.start, (burst.start + 0.3) * 250);
        EXPECT_GE(s.end, burst.end() * 250);
        EXPECT_LE(s.end, (burst.end() + 0.5) * 250);
        EXPECT_EQ(s.start % 16, 0);  // decided on block boundaries
    }
    EXPECT_EQ(a.sleep_point, e.spindles[4].end);
    EXPECT_EQ(e.fed, 460 * 250 / 16 * 16);
    EXPECT_DOUBLE_EQ(e.per_minute(), 6 / ((e.fed - kFirstTestBlock) / 250.0 / 60.0));

    std::string kinds;
    for (const Event &ev : event_list(e, a.sleep_point)) kinds += ev.kind + " ";
    EXPECT_EQ(kinds, "search_start spindle spindle spindle spindle spindle sleep spindle ");
}

// Three 13 Hz bursts of amplitude 20 for 1.2 s at 150, 160 and 170 s: long before the
// spectral test can fire (its history is full at 368.64 s at the earliest).
const sleeptest::Night kEarlyNight{
    [](double) { return 2.0; }, sleeptest::spindle_train(150, 3), {}, 200};

Analysis analyse_night(const sleeptest::Night &night, bool from_baseline) {
    const std::size_t n = static_cast<std::size_t>(night.seconds * 250);
    std::vector<double> fp7(n), fp8(n);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        fp7[i] = sleeptest::sample(night, static_cast<long>(i), seed);
        fp8[i] = 0.8 * fp7[i];
    }
    reset_library();
    Analyser analyser("night", false);
    if (from_baseline) analyser.search_from_baseline();
    analyser.add(fp7.data(), fp8.data(), n);
    return analyser.finish();
}

// The threshold is first renewed from this recording's measures at the first block from the
// 1875th on (the history full) that finds the block counter at 0: the counter starts at 0 and
// block n finds (n - 1) % 16, so block 1889, at sample 1889 * 16 = 30224.
TEST(SleepEvents, SearchFromTheBaselineFindsEarlySpindles) {
    const Analysis plain = analyse_night(kEarlyNight, false);
    EXPECT_EQ(plain.sleep_events.search_from, 0);
    EXPECT_TRUE(plain.sleep_events.spindles.empty());
    const Analysis early = analyse_night(kEarlyNight, true);
    const SleepEvents &e = early.sleep_events;
    EXPECT_EQ(e.search_from, 1889 * 16);
    EXPECT_EQ(e.search_test, kBaselineSearch);
    ASSERT_EQ(e.spindles.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Spindle &s = e.spindles[k];
        const sleeptest::Stretch &burst = kEarlyNight.spindles[k];
        EXPECT_GE(s.start, burst.start * 250);
        EXPECT_LE(s.end, (burst.end() + 0.5) * 250);
        // Through the band-pass (gain 0.9999 at 13 Hz) the burst keeps its amplitude 20: peak
        // to peak 40, the background's leakage aside (5% below allowed), and the fourth-order
        // band-pass overshooting by up to 10% where the burst is switched on.
        const SpindleProperties &p = s.properties;
        EXPECT_DOUBLE_EQ(p.duration_s, (s.end - s.start) / 250.0);
        EXPECT_GE(p.peak_to_peak, 40 * 0.95);
        EXPECT_LE(p.peak_to_peak, 40 * 1.1);
        // RMS: 20 / sqrt 2 over the burst; the span also holds the filter's rise and decay,
        // where the envelope is lower (up to 20% below).
        EXPECT_LE(p.rms, 20 / std::sqrt(2.0) * 1.02);
        EXPECT_GE(p.rms, 20 / std::sqrt(2.0) * 0.8);
        // Sign changes of a steady 13 Hz sine are 2 * 13 per second; the span also holds the
        // detector's lag after the burst (up to 0.5 s), where the background's 9-11 Hz residue
        // in the band is what changes sign: within 1 Hz.
        EXPECT_NEAR(p.frequency, 13, 1.0);
    }
    // The properties as counted, of 1 s of a 12.5 Hz sine of amplitude 3 sampled half a
    // sample off its zeros (at 10 k - 0.5): the crests fall between samples 4 and 5 of each
    // period, and the 24 zeros at 10, 20, .. 240 are its sign changes.
    std::vector<double> sine(250);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 3 * std::sin(2 * sleeptest::kPi * 12.5 * (static_cast<double>(i) + 0.5) / 250);
    const SpindleProperties p = properties_of(sine.data(), sine.size());
    EXPECT_EQ(p.duration_s, 1.0);
    EXPECT_NEAR(p.peak_to_peak, 6 * std::cos(0.05 * sleeptest::kPi), 1e-12);
    EXPECT_NEAR(p.rms, 3 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(p.frequency, 12.0);
}

// ---- annotation files --------------------------------------------------------------------

void expect_items(const Annotations &a, const std::vector<Annotation> &want) {
    ASSERT_EQ(a.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(a.items[i].onset, want[i].onset) << i;
        EXPECT_DOUBLE_EQ(a.items[i].duration, want[i].duration) << i;
        EXPECT_EQ(a.items[i].description, want[i].description) << i;
    }
}

TEST(Annotations, EachFileKindGivesTheSameItems) {
    TempDir dir;
    // 2001-09-09 01:46:40 is 1000000000 s after 1970-01-01.
    const double start = 1e9;
    EXPECT_EQ(civil_seconds(2001, 9, 9, 1, 46, 40), start);
    EXPECT_EQ(civil_seconds(1970, 1, 1, 0, 0, 0), 0.0);
    const std::vector<Annotation> two = {{1.5, 0.5, "Spindle"}, {3.25, 1.0, "Sleep stage 2"}};
    struct Case {
        const char *name, *format;
        std::string content;
        std::vector<Annotation> items;
    } cases[] = {
        {"hypnogram.edf",
         "EDF+",
         edf_plus({tal("+0", "", {""}) + tal("+0", "30", {"Sleep stage W"}),
                   tal("+30", "", {""}) + tal("+30", "600", {"Sleep stage 2", "Spindle"})},
                  30, 0),
         {{0, 30, "Sleep stage W"}, {30, 600, "Sleep stage 2"}, {30, 600, "Spindle"}}},
        {"mne.csv", "CSV",
         "onset,duration,description\n1970-01-01 00:00:01.500,0.5,Spindle\n"
         "1970-01-01 00:00:03.250,1.0,Sleep stage 2\n",
         two},
        {"mne-dated.csv", "CSV",
         "onset,duration,description\n2001-09-09 01:46:41.500,0.5,Spindle\n"
         "2001-09-09T01:46:43.250,1.0,Sleep stage 2\n",
         two},
        {"mne.txt", "CSV",
         "# MNE-Annotations\n# orig_time : 2001-09-09 01:46:40\n# onset, duration, description\n"
         "1.5,0.5,Spindle\n3.25,1.0,Sleep stage 2\n",
         two},
        {"scoring.tsv", "CSV",
         "\xEF\xBB\xBFonset\tduration\tdescription\r\n1.5\t0.5\tSpindle\r\n"
         "3.25\t1\tSleep stage 2\r\n",
         two},
        {"expert1.txt",
         "spindle list",
         "[vis1_Spindles_excerpt1]\n1.5 0.5\n 3.25   1.0\n",
         {{1.5, 0.5, "spindle"}, {3.25, 1.0, "spindle"}}},
        {"starts.csv", "CSV", "start;duration\n1.5;0.5\n", {{1.5, 0.5, "spindle"}}},
        // read as the CSV reader reads recordings: decimal commas with ';', quotes, lone CRs
        {"commas.csv", "CSV", "1,5;0,5;Spindle\n3,25;1;\"Sleep stage 2\"\n", two},
        {"quoted.csv", "CSV",
         "onset,duration,description\r1.5,\"0.5\",Spindle\r3.25,1,\"Sleep stage 2\"\r", two},
        {"comma.csv",
         "CSV",
         "onset,duration,description\n0,30,\"Sleep stage 2, maybe\"\n",
         {{0, 30, "Sleep stage 2, maybe"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Annotations a = read_annotations(dir.file(c.name, c.content));
        EXPECT_EQ(a.format, c.format);
        resolve_dates(a, start);
        expect_items(a, c.items);
    }
    // Dates need the recording's start unless they are of 1970-01-01 (no measurement date).
    Annotations dated = read_annotations(dir.path + "/mne-dated.csv");
    EXPECT_THROW(resolve_dates(dated, std::nan("")), Error);
    Annotations relative = read_annotations(dir.path + "/mne.csv");
    resolve_dates(relative, std::nan(""));
    expect_items(relative, two);
}

TEST(Annotations, RecordingsOwnAnnotationsAlsoBehindARelaxedHeader) {
    TempDir dir;
    const std::vector<std::string> tals = {tal("+0", "", {""}) + tal("+0.5", "1.25", {"Spindle"}),
                                           tal("+1", "", {""})};
    // Relaxed, EDFlib refuses the EDF+ header and the EDF reader retries the file as plain EDF.
    for (bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed);
        const std::string path = dir.file("own.edf", edf_plus(tals, 1, 250, relaxed));
        edf_hdr_struct hdr;
        const bool strict =
            edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) == 0;
        if (strict) edfclose_file(hdr.handle);
        EXPECT_EQ(strict, !relaxed);
        WholeRecording rec = read_recording(path, InputOptions());
        EXPECT_EQ(rec.format, "EDF+");
        EXPECT_EQ(rec.length(), 500u);
        EXPECT_EQ(rec.start_time, 1e9);
        expect_items(read_annotations(path), {{0.5, 1.25, "Spindle"}});
    }
}

TEST(Annotations, StagesByTheirUsualNames) {
    const struct {
        const char *text;
        Stage stage;
    } cases[] = {{"Sleep stage W", Stage::wake},
                 {"W", Stage::wake},
                 {"wake", Stage::wake},
                 {"Sleep stage 1", Stage::n1},
                 {"N1", Stage::n1},
                 {"2", Stage::none},  // a bare number is a code
                 {"Stage N2", Stage::n2},
                 {"S2", Stage::n2},
                 {"\"Sleep stage 2\"", Stage::n2},
                 {"sleep_stage_3", Stage::n3},
                 {"S4", Stage::n3},
                 {"Sleep stage 3", Stage::n3},
                 {"Sleep stage 4", Stage::n3},
                 {"N3", Stage::n3},
                 {"Sleep stage R", Stage::rem},
                 {"REM", Stage::rem},
                 {"Sleep stage ?", Stage::none},
                 {"Movement time", Stage::none},
                 {"Spindle", Stage::none}};
    for (const auto &c : cases) EXPECT_EQ(stage_named(c.text), c.stage) << c.text;
    EXPECT_TRUE(is_spindle("Sleep Spindle", kSpindleLabel));
    EXPECT_TRUE(is_spindle("SS", "ss"));
    EXPECT_FALSE(is_spindle("K-complex", kSpindleLabel));

    const StageCodes codes = stage_codes_of("5=W,4=R,3=N1,2=N2,1=N3,0=S4,9=?", "--stage-codes");
    const StageCodes want = {{5, Stage::wake}, {4, Stage::rem}, {3, Stage::n1},  {2, Stage::n2},
                             {1, Stage::n3},   {0, Stage::n3},  {9, Stage::none}};
    EXPECT_EQ(codes, want);
    for (const char *bad : {"", "5", "5=X", "W=5", "5=W,5=R", "-1=W", "5=2"})
        EXPECT_THROW(stage_codes_of(bad, "--stage-codes"), Error) << bad;
}

// ---- agreement -------------------------------------------------------------------------------

Annotation at(long start, long end, const char *what = "spindle") {  // samples at 250 Hz
    // The end is exclusive: at(1000, 1300) has its onset at 4 s and lasts 1.2 s. The events hold
    // samples and the annotations seconds, so agree() must convert between the two without losing
    // a sample, which the threshold cases below depend on.
    return {static_cast<double>(start) / 250.0, static_cast<double>(end - start) / 250.0, what};
}

TEST(Agreement, ByEventCountsWorkedOutByHand) {
    const struct Case {
        const char *what;
        std::vector<Spindle> detected;
        std::vector<Annotation> annotated;
        double iou;
        std::size_t tp, fp, fn;
        // Empty where the divisor would be zero: precision without detections, recall without
        // annotations, F1 without either. With one false detection and no annotation, recall is
        // empty but F1 is 0, as 2 TP / (2 TP + FP + FN) = 0 / 1.
        std::optional<double> precision, recall, f1;
    } cases[] = {
        {"exact, partly and not found",
         {{1000, 1300}, {2000, 2250}, {5000, 5400}},
         {at(1000, 1300), at(2050, 2300), at(7500, 7750)},
         0.2,
         2,
         1,
         1,
         2.0 / 3,
         2.0 / 3,
         2.0 / 3},
        // [1000,1400) and [1300,1500): 100 of 500 samples, exactly 0.2
        {"at the threshold", {{1000, 1400}}, {at(1300, 1500)}, 0.2, 1, 0, 0, 1.0, 1.0, 1.0},
        {"a sample short of it", {{1000, 1400}}, {at(1301, 1500)}, 0.2, 0, 1, 1, 0.0, 0.0, 0.0},
        {"a stricter threshold",
         {{1000, 1300}, {2000, 2250}},
         {at(1000, 1300), at(2050, 2300)},
         0.7,
         1,
         1,
         1,
         0.5,
         0.5,
         0.5},
        // 250/300 beats 200/300: the second annotation stays unmatched
        {"two annotations over one detection",
         {{1000, 1300}},
         {at(1000, 1250), at(1100, 1300)},
         0.2,
         1,
         0,
         1,
         1.0,
         0.5,
         2.0 / 3},
        // the later detection overlaps more (250/350 against 150/450) and takes it
        {"two detections over one annotation",
         {{1000, 1300}, {1200, 1500}},
         {at(1150, 1450)},
         0.2,
         1,
         1,
         0,
         0.5,
         1.0,
         2.0 / 3},
        // before the search began, other descriptions, past the end: none counted
        {"no annotations in range",
         {{1000, 1300}},
         {at(100, 400), at(1000, 1300, "K-complex"), at(20000, 20300)},
         0.2,
         0,
         1,
         0,
         0.0,
         std::nullopt,
         0.0},
        {"nothing at all", {}, {}, 0.2, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SleepEvents e;
        // The search starts at 2 s. With the recording's end at sample 10000 given to agree(),
        // annotations count between these two samples, which leaves out the ones at 100 and at
        // 20000.
        e.search_from = 500;
        e.spindles = c.detected;
        Annotations a;
        a.items = c.annotated;
        AgreementOptions o;
        o.match_iou = c.iou;
        Agreement g = agree(e, 0, 10000, a, o);
        EXPECT_TRUE(g.searched);
        EXPECT_EQ(g.tp, c.tp);
        EXPECT_EQ(g.fp, c.fp);
        EXPECT_EQ(g.fn, c.fn);
        // The ratios are compared exactly and not within a tolerance, and an empty value equals
        // only another empty one.
        EXPECT_EQ(g.precision, c.precision);
        EXPECT_EQ(g.recall, c.recall);
        EXPECT_EQ(g.f1, c.f1);
    }
    // A detector that never began to search has missed nothing: the annotation is not counted as a
    // false negative, and the ratios stay empty instead of becoming 0.
    SleepEvents never;
    Annotations one;
    one.items = {at(1000, 1300)};
    Agreement g = agree(never, 0, 10000, one, AgreementOptions());
    EXPECT_FALSE(g.searched);
    EXPECT_EQ(g.tp + g.fp + g.fn, 0u);
    EXPECT_EQ(g.f1, std::nullopt);
}

// The matched events of one comparison: status, partner, IoU and errors, worked out by hand.
struct RowCase {
    const char *source;
    std::size_t index;
    const char *status;
    std::optional<std::size_t> partner;
    std::optional<double> iou, onset_error, offset_error;
};

void expect_rows(const std::vector<MatchRow> &rows, const std::vector<RowCase> &expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const MatchRow &m = rows[k];
        const RowCase &c = expected[k];
        EXPECT_EQ(m.source, c.source);
        EXPECT_EQ(m.index, c.index);
        EXPECT_STREQ(m.status, c.status);
        EXPECT_EQ(m.partner, c.partner);
        ASSERT_EQ(m.iou.has_value(), c.iou.has_value());
        if (c.iou) {
            EXPECT_DOUBLE_EQ(*m.iou, *c.iou);
            EXPECT_DOUBLE_EQ(*m.onset_error, *c.onset_error);
            EXPECT_DOUBLE_EQ(*m.offset_error, *c.offset_error);
        }
    }
}

// Detections [1000,1300) [2000,2250) [5000,5400) against [1000,1300) [2050,2300) [7500,7750):
// the first pair exact, the second 200 of 300 samples with both edges 50 samples (0.2 s)
// early, the third detection and annotation alone.
TEST(Agreement, MatchedEventsTimingAndCriteria) {
    SleepEvents e;
    e.search_from = 500;
    e.spindles = {{1000, 1300}, {2000, 2250}, {5000, 5400}};
    Annotations a;
    a.items = {at(1000, 1300), at(2050, 2300), at(7500, 7750)};
    std::vector<MatchRow> rows;
    const Agreement g = agree(e, 0, 10000, a, AgreementOptions(), "A", &rows);
    expect_rows(rows, {{"detected", 1, "TP", 1, 1.0, 0.0, 0.0},
                       {"detected", 2, "TP", 2, 2.0 / 3, -0.2, -0.2},
                       {"detected", 3, "FP", {}, {}, {}, {}},
                       {"A", 1, "TP", 1, 1.0, 0.0, 0.0},
                       {"A", 2, "TP", 2, 2.0 / 3, -0.2, -0.2},
                       {"A", 3, "FN", {}, {}, {}, {}}});
    for (const MatchRow &m : rows) EXPECT_EQ(m.scorer, "A");
    const SpanMatch &m = g.spindles;
    EXPECT_EQ(m.pairs, 2u);
    EXPECT_DOUBLE_EQ(*m.onset_mean, -0.1);
    EXPECT_DOUBLE_EQ(*m.onset_sd, std::sqrt(0.02));  // (0.1² + 0.1²) / (2 - 1)
    EXPECT_DOUBLE_EQ(*m.offset_mean, -0.1);
    EXPECT_DOUBLE_EQ(*m.iou_mean, 5.0 / 6);
    EXPECT_EQ(m.any_overlap.tp, 2u);
    // Both pairs up to IoU 0.6, only the exact one from 0.7: F1 4/6, then 2/6.
    for (int k = 0; k < kIouSteps; ++k)
        EXPECT_DOUBLE_EQ(*m.f1_at[k], k < 6 ? 2.0 / 3 : 1.0 / 3) << "IoU " << (k + 1) / 10.0;

    // 99 of 500 samples: below the threshold, yet an overlap.
    e.spindles = {{1000, 1400}};
    a.items = {at(1301, 1500)};
    rows.clear();
    const Agreement loose = agree(e, 0, 10000, a, AgreementOptions(), "A", &rows);
    EXPECT_EQ(loose.tp, 0u);
    EXPECT_EQ(loose.spindles.any_overlap.tp, 1u);
    EXPECT_EQ(loose.spindles.any_overlap.f1, 1.0);
    EXPECT_EQ(loose.spindles.onset_mean, std::nullopt);
    expect_rows(rows, {{"detected", 1, "FP", {}, {}, {}, {}}, {"A", 1, "FN", {}, {}, {}, {}}});
}

// A scored span of 6 to 24 s (samples [1500, 6000)) leaves out a detection and an annotation
// on each side; a late search start counts the annotations before it as missed in the recall
// over the scored span.
TEST(Agreement, ScoredSpanAndTheRecallOverIt) {
    const struct Case {
        const char *what;
        int search_from;
        std::optional<double> from, to;
        double from_s, to_s;
        std::size_t annotated, detected, tp, whole_annotated;
        std::optional<double> recall, whole_recall;
        std::vector<const char *> statuses;  // the detections', then the annotations'
    } cases[] = {
        {"the whole recording",
         500,
         {},
         {},
         2,
         40,
         4,
         4,
         4,
         4,
         1.0,
         1.0,
         {"TP", "TP", "TP", "TP", "TP", "TP", "TP", "TP"}},
        {"6 to 24 s",
         500,
         6.0,
         24.0,
         6,
         24,
         2,
         2,
         2,
         2,
         1.0,
         1.0,
         {"outside", "TP", "TP", "outside", "outside", "TP", "TP", "outside"}},
        // the search from 20 s (other events): of the three annotations from 6 s two lie
        // after it, one matched
        {"a late search start",
         5000,
         6.0,
         {},
         20,
         40,
         2,
         2,
         1,
         3,
         0.5,
         1.0 / 3,
         {"TP", "FP", "outside", "outside", "TP", "FN"}},
        {"a late search start, no span",
         5000,
         {},
         {},
         20,
         40,
         2,
         2,
         1,
         4,
         0.5,
         0.25,
         {"TP", "FP", "outside", "outside", "TP", "FN"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SleepEvents e;
        e.search_from = c.search_from;
        Annotations a;
        if (c.search_from < 1000) {
            e.spindles = {{1000, 1300}, {2000, 2250}, {5100, 5400}, {6500, 6800}};
            a.items = {at(1000, 1300), at(2050, 2300), at(5100, 5400), at(6500, 6800)};
        } else {
            e.spindles = {{5100, 5400}, {6400, 6700}};
            a.items = {at(1000, 1300), at(2050, 2300), at(5100, 5400), at(8000, 8300)};
        }
        AgreementOptions o;
        o.span_from = c.from;
        o.span_to = c.to;
        std::vector<MatchRow> rows;
        const Agreement g = agree(e, 0, 10000, a, o, "A", &rows);
        EXPECT_EQ(g.from_s, c.from_s);
        EXPECT_EQ(g.to_s, c.to_s);
        EXPECT_EQ(g.annotated, c.annotated);
        EXPECT_EQ(g.detected, c.detected);
        EXPECT_EQ(g.tp, c.tp);
        EXPECT_EQ(g.recall, c.recall);
        EXPECT_EQ(g.whole_annotated, c.whole_annotated);
        ASSERT_TRUE(g.whole_recall);
        EXPECT_DOUBLE_EQ(*g.whole_recall, *c.whole_recall);
        std::vector<std::string> statuses;
        for (const MatchRow &m : rows) statuses.push_back(m.status);
        EXPECT_EQ(statuses, std::vector<std::string>(c.statuses.begin(), c.statuses.end()));
    }
    // Before the search starts every scored spindle is missed.
    SleepEvents never;
    Annotations one;
    one.items = {at(1000, 1300), at(3000, 3300)};
    const Agreement g = agree(never, 0, 10000, one, AgreementOptions());
    EXPECT_EQ(g.whole_annotated, 2u);
    EXPECT_EQ(g.whole_recall, 0.0);
}

// Two scorers: B agrees with A on [1000,1300) exactly and on A's [2000,2300) from 2100
// (IoU 2/3, onsets 0.4 s late), and scores one spindle A has not; A has one B has not.
TEST(Agreement, TwoScorersAndTheirPairwiseFigure) {
    Replayed r;
    r.rec.replayed = 10000;
    r.analysis.sleep_events.search_from = 500;
    r.analysis.sleep_events.spindles = {{1000, 1300}};
    std::vector<Annotations> scorers(2);
    scorers[0].items = {at(1000, 1300), at(2000, 2300), at(5000, 5300)};
    scorers[1].items = {at(1000, 1300), at(2100, 2300), at(8000, 8300)};
    AgreementOptions o;
    o.scorers = {{"A", "a.csv"}, {"B", "b.csv"}};
    add_agreement(scorers, o, r);
    ASSERT_TRUE(r.agreement);
    ASSERT_EQ(r.other_scorers.size(), 1u);
    for (const Agreement *g : {&*r.agreement, &r.other_scorers[0]}) {
        EXPECT_EQ(g->tp, 1u);
        EXPECT_EQ(g->fn, 2u);
        EXPECT_EQ(g->f1, 0.5);  // 2 / (2 + 0 + 2)
    }
    EXPECT_EQ(r.agreement->scorer, "A");
    EXPECT_EQ(r.other_scorers[0].scorer, "B");
    ASSERT_EQ(r.scorer_pairs.size(), 1u);
    const ScorerPair &p = r.scorer_pairs[0];
    EXPECT_EQ(p.reference, "A");
    EXPECT_EQ(p.test, "B");
    EXPECT_EQ(p.matched.tp, 2u);
    EXPECT_EQ(p.matched.fp, 1u);
    EXPECT_EQ(p.matched.fn, 1u);
    EXPECT_DOUBLE_EQ(*p.matched.f1, 2.0 / 3);
    EXPECT_DOUBLE_EQ(*p.spindles.onset_mean, 0.2);
    EXPECT_DOUBLE_EQ(*p.spindles.offset_mean, 0.0);
    EXPECT_DOUBLE_EQ(*p.spindles.iou_mean, 5.0 / 6);
    // The detection once per scorer, each scorer's spindles once.
    std::vector<std::string> listed;
    for (const MatchRow &m : r.matches)
        listed.push_back(m.scorer + ":" + m.source + ":" + std::to_string(m.index) + ":" +
                         m.status);
    EXPECT_EQ(listed,
              (std::vector<std::string>{"A:detected:1:TP", "A:A:1:TP", "A:A:2:FN", "A:A:3:FN",
                                        "B:detected:1:TP", "B:B:1:TP", "B:B:2:FN", "B:B:3:FN"}));
}

// The pooled agreement of a study: counts summed, the recordings' F1 averaged where defined.
TEST(Agreement, PooledOverAStudy) {
    const std::vector<Comparison> all = {{"A", "detector", 6, 0, 2},
                                         {"A", "B", 3, 1, 1},
                                         {"A", "detector", 2, 2, 0},
                                         {"A", "detector", 0, 0, 0}};
    const std::string csv = pooled_csv(all);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(csv.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << csv;
    EXPECT_EQ(lines[0], "reference,test,recordings,tp,fp,fn,precision,recall,f1,f1_mean,f1_sd");
    // 8/2/2: P = R = F1 = 0.8; the F1 of 12/14 and 4/6 (the empty recording has none).
    const double f1[2] = {12.0 / 14, 4.0 / 6};
    const double mean = (f1[0] + f1[1]) / 2;
    const double sd =
        std::sqrt(((f1[0] - mean) * (f1[0] - mean) + (f1[1] - mean) * (f1[1] - mean)));
    std::size_t from = lines[1].find("0.8,0.8,0.8,");
    ASSERT_NE(from, std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].substr(0, from), "A,detector,3,8,2,2,");
    const std::string rest = lines[1].substr(from + 12);
    EXPECT_DOUBLE_EQ(std::strtod(rest.c_str(), nullptr), mean);
    EXPECT_DOUBLE_EQ(std::strtod(rest.c_str() + rest.find(',') + 1, nullptr), sd);
    EXPECT_EQ(lines[2], "A,B,1,3,1,1,0.75,0.75,0.75,0.75,");  // one recording: no sd
    // The lines a worker stamps read back as they were.
    const std::vector<Comparison> again = comparisons_of("A,detector,6,0,2\nA,B,3,1,1\nbad\n");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].test, "B");
    EXPECT_EQ(again[1].fn, 1u);
}

TEST(Agreement, SleepOnsetFromTheHypnogram) {
    const int point = 2000 * 250;  // the detector's sleep point at 2000 s
    const struct Case {
        const char *what;
        std::vector<Annotation> stages;
        std::optional<double> onset, persistent;
        std::size_t epochs;
        double epoch_s;  // the largest common divisor of the rows' lengths and onset steps
    } cases[] = {
        // W for 2 epochs, N1 at 60 s, W again, then N2 for 20 epochs from 120 s
        {"a brief sleep first",
         {{0, 60, "Sleep stage W"},
          {60, 30, "Sleep stage 1"},
          {90, 30, "Sleep stage W"},
          {120, 600, "Sleep stage 2"}},
         60.0,
         120.0,
         24,
         30},
        // epoch by epoch (no duration), REM and N3 count as sleep, order of the file not needed
        {"epochs listed one by one",
         [] {
             std::vector<Annotation> v;
             for (int k = 25; k >= 0; --k)
                 v.push_back({300.0 + 30 * k, 0, k == 3 ? "Sleep stage W" : k < 10 ? "N3" : "R"});
             v.push_back({0, 300, "W"});
             return v;
         }(),
         300.0, 420.0, 36, 30},
        // an unscored epoch breaks the run
        {"no ten minutes in a row",
         {{0, 30, "W"}, {30, 300, "N2"}, {330, 30, "Sleep stage ?"}, {360, 300, "N2"}},
         30.0,
         std::nullopt,
         21,
         30},
        {"awake throughout", {{0, 900, "Sleep stage W"}}, std::nullopt, std::nullopt, 1, 900},
        // rows far longer than memory could hold as epochs: 600-s epochs here
        {"awake for 3e9 s", {{0, 3e9, "W"}, {3e9, 600, "N2"}}, 3e9, 3e9, 5000001, 600},
        {"asleep for 1e12 s", {{0, 1e12, "N2"}}, 0.0, 0.0, 1, 1e12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Annotations a;
        a.items = c.stages;
        Agreement g = agree(SleepEvents(), point, 10000, a, AgreementOptions());
        EXPECT_EQ(g.sleep_onset, c.onset);
        EXPECT_EQ(g.persistent_sleep, c.persistent);
        EXPECT_EQ(g.epochs, c.epochs);
        EXPECT_EQ(g.epoch_s, c.epoch_s);
        EXPECT_EQ(g.point_minus_onset,
                  c.onset ? std::optional<double>(2000 - *c.onset) : std::nullopt);
        EXPECT_EQ(g.point_minus_persistent,
                  c.persistent ? std::optional<double>(2000 - *c.persistent) : std::nullopt);
    }
}

// The literal forms: every pair listed, every epoch listed, each sorted.
std::vector<std::pair<std::size_t, std::size_t>> all_pairs_matching(const std::vector<Span> &d,
                                                                    const std::vector<Span> &a,
                                                                    double match_iou) {
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j) {
            const double o = iou(d[i].start, d[i].end, a[j].start, a[j].end);
            if (o > 0 && o >= match_iou) pairs.emplace_back(o, i, j);
        }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &x, const auto &y) { return std::get<0>(x) > std::get<0>(y); });
    std::vector<bool> used_d(d.size()), used_a(a.size());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto &[o, i, j] : pairs)
        if (!used_d[i] && !used_a[j]) {
            used_d[i] = used_a[j] = true;
            out.emplace_back(i, j);
        }
    return out;
}

std::pair<std::optional<double>, std::optional<double>> listed_onsets(
    const std::vector<Annotation> &stages) {
    std::vector<std::pair<double, bool>> epochs;
    for (const Annotation &a : stages) {
        const Stage s = stage_named(a.description);
        if (s == Stage::none) continue;
        for (long k = 0; k < std::max(1L, std::lround(a.duration / 30)); ++k)
            epochs.emplace_back(a.onset + static_cast<double>(k) * 30, s != Stage::wake);
    }
    std::stable_sort(epochs.begin(), epochs.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    std::optional<double> onset;
    for (std::size_t i = 0, run = 0; i < epochs.size(); ++i) {
        const bool follows = i > 0 && std::fabs(epochs[i].first - epochs[i - 1].first - 30) < 15;
        run = !epochs[i].second ? 0 : (follows && run > 0) ? run + 1 : 1;
        if (epochs[i].second && !onset) onset = epochs[i].first;
        if (run == 20) return {onset, epochs[i - 19].first};
    }
    return {onset, std::nullopt};
}

TEST(Agreement, SweepsGiveTheListedResults) {
    std::mt19937 random(32);
    auto uniform = [&](long lo, long hi) {
        return std::uniform_int_distribution<long>(lo, hi)(random);
    };
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        // small integer spans, so that equal overlaps and shared ends are common
        std::vector<Span> d(static_cast<std::size_t>(uniform(0, 12))),
            a(static_cast<std::size_t>(uniform(0, 40)));
        const long reach = uniform(20, 300), longest = uniform(2, 60);
        for (auto *spans : {&d, &a})
            for (Span &s : *spans) {
                s.start = uniform(0, reach);
                s.end = s.start + uniform(trial % 7 == 0 ? -3 : 1, longest);
            }
        const double match_iou =
            std::array<double, 4>{1e-4, 0.2, 0.5, 1.0}[static_cast<std::size_t>(trial % 4)];
        const auto expected = all_pairs_matching(d, a, match_iou);
        for (std::size_t kept : {std::size_t{1}, std::size_t{2}, std::size_t{0}})
            EXPECT_EQ(match_spans(d, a, match_iou, kept), expected);

        // rows of whole 30-s epochs, each after the last with unscored gaps, in any order
        std::vector<Annotation> stages(static_cast<std::size_t>(uniform(0, 12)));
        static const char *const kNames[] = {"W", "N2", "R", "?"};
        double end = 0;
        for (Annotation &x : stages) {
            x = {end + 30.0 * static_cast<double>(uniform(0, 2) / 2),
                 30.0 * static_cast<double>(uniform(1, 25)), kNames[uniform(0, 3)]};
            end = x.onset + x.duration;
        }
        std::shuffle(stages.begin(), stages.end(), random);
        Annotations all;
        all.items = stages;
        const Agreement g = agree(SleepEvents(), 0, 10000, all, AgreementOptions());
        const auto [onset, persistent] = listed_onsets(stages);
        EXPECT_EQ(g.sleep_onset, onset);
        EXPECT_EQ(g.persistent_sleep, persistent);
    }
}

// A night in minutes: W 0-5, N1 5-6, W 6-7, N2 7-12, unscored 12-13, N2 13-23, N3 23-25, as
// rows of `epoch` seconds each (merged into one row per stage stretch when `merged`). Sleep
// onset 300 s; the first ten minutes of sleep in a row start at 780 s.
std::vector<Annotation> minutes_night(double epoch, bool merged) {
    const struct {
        double from, to;
        const char *stage;
    } stretches[] = {{0, 5, "Sleep stage W"}, {5, 6, "N1"},   {6, 7, "W"},
                     {7, 12, "N2"},           {13, 23, "S2"}, {23, 25, "N3"}};
    std::vector<Annotation> rows;
    for (const auto &s : stretches) {
        if (merged) {
            rows.push_back({s.from * 60, (s.to - s.from) * 60, s.stage});
            continue;
        }
        for (double t = s.from * 60; t < s.to * 60; t += epoch) rows.push_back({t, epoch, s.stage});
    }
    return rows;
}

TEST(Agreement, OnsetsInSecondsWhateverTheEpochLength) {
    TempDir dir;
    // The same night one stage code per line in 20-s epochs, after a header line; 9 marks the
    // unscored minute.
    std::string lines = "stage\n";
    for (double t = 0; t < 1500; t += 20) {
        const char *code = "9";
        for (const Annotation &a : minutes_night(0, true))
            if (t >= a.onset && t < a.onset + a.duration)
                code = std::array<const char *, kStages>{
                    "5", "3", "2", "1",
                    "4"}[static_cast<std::size_t>(stage_index(stage_named(a.description)))];
        lines += std::string(code) + "\n";
    }
    Annotations per_line = read_annotations(dir.file("codes.txt", lines));
    EXPECT_EQ(per_line.format, "stage per line");
    EXPECT_TRUE(per_line.per_epoch);
    EXPECT_EQ(per_line.items.size(), 75u);
    const struct Case {
        const char *what;
        Annotations annotations;
        double epoch_given;
        const char *codes;
        double epoch_s;
    } cases[] = {
        {"5-s rows", {"", "CSV", minutes_night(5, false)}, 0, "", 5},
        {"20-s rows", {"", "CSV", minutes_night(20, false)}, 0, "", 20},
        {"30-s rows", {"", "CSV", minutes_night(30, false)}, 0, "", 30},
        {"stretches merged into rows, 30-s epochs given",
         {"", "CSV", minutes_night(0, true)},
         30,
         "",
         30},
        {"one code per line", per_line, 20, "5=W,4=R,3=N1,2=N2,1=N3,9=?", 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AgreementOptions o;
        o.epoch_s = c.epoch_given;
        if (*c.codes) o.stage_codes = stage_codes_of(c.codes, "--stage-codes");
        const Agreement g = agree(SleepEvents(), 0, 10000, c.annotations, o);
        EXPECT_EQ(g.epoch_s, c.epoch_s);
        EXPECT_EQ(g.sleep_onset, 300.0);
        EXPECT_EQ(g.persistent_sleep, 780.0);
        EXPECT_EQ(g.epochs, static_cast<std::size_t>(1440 / c.epoch_s));  // 24 minutes scored
        const double minutes[kStages] = {6, 1, 15, 2, 0};
        for (std::size_t k = 0; k < g.stages.size(); ++k)
            EXPECT_EQ(g.stages[k].seconds, minutes[k] * 60) << k;
    }
}

TEST(Agreement, MalformedStageRowsAreNamed) {
    const struct Case {
        const char *what;
        std::vector<Annotation> rows;
        double epoch_s;
        const char *codes;
        bool per_epoch;
        const char *message;
    } cases[] = {
        {"not whole epochs",
         {{0, 30, "W"}, {30, 45, "N2"}},
         30,
         "",
         false,
         "x.csv: stage row \"N2\" at 30 s lasts 45 s, not whole epochs of 30 s"},
        {"overlapping",
         {{0, 60, "W"}, {30, 30, "N2"}},
         0,
         "",
         false,
         "x.csv: stage row \"N2\" at 30 s overlaps the row before it, until 60 s"},
        {"a night inside a day of wake",
         {{0, 1e12, "W"}, {60, 600, "N2"}},
         0,
         "",
         false,
         "x.csv: stage row \"N2\" at 60 s overlaps the row before it, until 1e+12 s"},
        {"a code without codes",
         {{0, 30, "W"}, {30, 30, "2"}},
         0,
         "",
         false,
         "x.csv: stage row \"2\" at 30 s: a stage code; say what the codes stand for with "
         "--stage-codes"},
        {"a code not listed",
         {{0, 30, "5"}, {30, 30, "7"}},
         0,
         "5=W",
         false,
         "x.csv: stage row \"7\" at 30 s: a stage code that --stage-codes does not list"},
        {"no common epoch",
         {{0, 30, "W"}, {30, 0.5, "N2"}},
         0,
         "",
         false,
         "x.csv: the stage rows have no common epoch length of 1 s or more; give it with "
         "--epoch-s"},
        {"one per line without the epoch length",
         {{0, 1, "W"}},
         0,
         "",
         true,
         "x.csv: one stage per line: give the epoch length with --epoch-s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Annotations a{"x.csv", "CSV", c.rows};
        a.per_epoch = c.per_epoch;
        AgreementOptions o;
        o.epoch_s = c.epoch_s;
        if (*c.codes) o.stage_codes = stage_codes_of(c.codes, "--stage-codes");
        try {
            agree(SleepEvents(), 0, 10000, a, o);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// W 0-300 s, N2 300-900, N3 900-1200, R 1200-1500; the search from 600 s. Spindles in N2 at
// 700 and 800 s, in N3 at 950 s, in R at 1300 s: 300 s of each of N2, N3 and R searched.
TEST(Agreement, SpindlesPerMinuteOfEachStage) {
    SleepEvents e;
    e.search_from = 600 * 250;
    e.fed = 1500 * 250;
    for (double middle : {700.0, 800.0, 950.0, 1300.0})
        e.spindles.push_back(
            {static_cast<int>((middle - 0.5) * 250), static_cast<int>((middle + 0.5) * 250)});
    Annotations a;
    a.items = {{0, 300, "W"}, {300, 600, "N2"}, {900, 300, "N3"}, {1200, 300, "R"}};
    const Agreement g = agree(e, 0, 1500 * 250, a, AgreementOptions());
    EXPECT_FALSE(g.spindle_scoring);  // a hypnogram alone
    EXPECT_EQ(g.precision, std::nullopt);
    EXPECT_EQ(g.fp, 0u);
    const struct {
        Stage stage;
        double seconds, searched;
        std::size_t spindles;
        std::optional<double> per_minute;
    } want[] = {{Stage::wake, 300, 0, 0, std::nullopt},
                {Stage::n1, 0, 0, 0, std::nullopt},
                {Stage::n2, 600, 300, 2, 0.4},
                {Stage::n3, 300, 300, 1, 0.2},
                {Stage::rem, 300, 300, 1, 0.2}};
    for (const auto &w : want) {
        SCOPED_TRACE(stage_label(w.stage));
        const StageTally &t = g.stages[static_cast<std::size_t>(stage_index(w.stage))];
        EXPECT_EQ(t.seconds, w.seconds);
        EXPECT_EQ(t.searched_seconds, w.searched);
        EXPECT_EQ(t.spindles, w.spindles);
        EXPECT_EQ(t.per_minute(), w.per_minute);
    }
    const StageTally nrem = g.n2_n3();
    EXPECT_EQ(nrem.spindles, 3u);
    EXPECT_EQ(nrem.searched_seconds, 600.0);
    EXPECT_EQ(nrem.per_minute(), 0.3);
}

// ---- the tool and the replay library -------------------------------------------------------

// The night as a CSV file.
std::string night_csv(const WholeRecording &rec) {
    std::string csv = "FP7,FP8\n";
    char line[96];
    for (std::size_t i = 0; i < rec.length(); ++i) {
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", rec.samples[0][i], rec.samples[1][i]);
        csv += line;
    }
    return csv;
}

// Its scoring: the six bursts as scored, two more the detector cannot have found, one
// before its search began, a K-complex; and a hypnogram: awake for 300 s, then N2. Against
// the detector: 8 annotated and 6 detected from the search start, 6/0/2 TP/FP/FN.
std::string night_scoring() {
    // The bursts lie between 380 and 431.2 s. The annotation at 100 s comes before the search
    // start at 368.64 s, and those at 445 and 450 s have no burst under them, which makes them the
    // two false negatives.
    std::string scoring = "onset,duration,description\n100,1,Spindle\n";
    for (const sleeptest::Stretch &s : kNight.spindles)
        scoring += std::to_string(s.start) + "," + std::to_string(s.length) + ",Spindle\n";
    return scoring +
           "445,1,Spindle\n450,0.8,spindle\n452,1,K-complex\n0,300,Sleep stage W\n"
           "300,150,Sleep stage 2\n";
}

TEST(Scoring, ToolWritesEventsAndAgreement) {
    TempDir dir;
    const WholeRecording rec = night_recording();
    const std::string night = dir.file("night.csv", night_csv(rec));
    const std::string scoring = night_scoring();
    const std::string annotations = dir.file("scoring.csv", scoring);
    const std::string command = "cd '" + dir.path +
                                "' && '" REPLAY_TOOL
                                "' --events e.csv "
                                "--json r.json --annotations '" +
                                annotations + "' night.csv >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir.path + "/err.txt");

    reset_library();
    Analysis a = analyse(rec, "alg-replay");
    EXPECT_EQ(slurp(dir.path + "/e.csv"), events_csv(event_list(a.sleep_events, a.sleep_point)));
    const std::string out = slurp(dir.path + "/out.txt");
    const double sleep_s = a.sleep_point / 250.0;
    char onset[64];
    std::snprintf(onset, sizeof onset, "%.1f/-", sleep_s - 300);
    for (const std::string &cell :
         {std::string("6 (3.94 per min from 368.6 s)"), std::string("8/6 (from 368.6 s)"),
          std::string("6/0/2"), std::string("1.000/0.750/0.857"), std::string("300.0/-"),
          std::string(onset)})
        EXPECT_NE(out.find(cell), std::string::npos) << cell << "\n" << out;
    const std::string json = slurp(dir.path + "/r.json");
    for (const char *member :
         {"\"events\":[\n{\"kind\":\"search_start\",\"start_s\":368.64,\"end_s\":368.64,"
          "\"detail\":\"stability\"}",
          "\"tp\":6,\"fp\":0,\"fn\":2,\"precision\":1,\"recall\":0.75,", "\"sleep_onset_s\":300,"})
        EXPECT_NE(json.find(member), std::string::npos) << member;
    // The sleep point in samples and in seconds.
    const std::string point =
        "\"sleep_point\":" + std::to_string(a.sleep_point) + ",\"sleep_time_s\":";
    ASSERT_NE(json.find(point), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(std::strtod(json.c_str() + json.find(point) + point.size(), nullptr), sleep_s);

    // The annotations are an input: no output may replace them.
    const std::string over = "cd '" + dir.path +
                             "' && '" REPLAY_TOOL
                             "' --events scoring.csv "
                             "--annotations scoring.csv night.csv >/dev/null 2>err.txt";
    EXPECT_NE(std::system(over.c_str()), 0);
    EXPECT_EQ(slurp(annotations), scoring);
    EXPECT_NE(slurp(dir.path + "/err.txt").find("is the input scoring.csv"), std::string::npos);

    // The replay library gives the same document, with the options of its C interface.
    algreplay_options opt{};
    opt.annotations = annotations.c_str();
    algreplay_result r{};
    ASSERT_EQ(algreplay_analyse_file(night.c_str(), &opt, &r), 0) << r.error;
    std::string lib_json = r.json;
    algreplay_free(&r);
    EXPECT_EQ(lib_json.substr(lib_json.find("\"events\"")), json.substr(json.find("\"events\"")));
    opt.match_iou = 1.5;
    EXPECT_EQ(algreplay_analyse_file(night.c_str(), &opt, &r), 2);
    EXPECT_STREQ(r.error, "match_iou must be above 0 and at most 1");
    algreplay_free(&r);
}

// The tool with two named scorers: every event matched in --matches, the second scorer's
// rows and the pair's in the summary, and the options checked as the library checks them.
TEST(Scoring, ToolWritesMatchesForTwoScorers) {
    TempDir dir;
    const WholeRecording rec = night_recording();
    dir.file("night.csv", night_csv(rec));
    dir.file("a.csv", night_scoring());
    // B: the first three bursts as A scored them, nothing else.
    std::string b = "onset,duration,description\n";
    for (int k = 0; k < 3; ++k)
        b += std::to_string(kNight.spindles[static_cast<std::size_t>(k)].start) + "," +
             std::to_string(kNight.spindles[static_cast<std::size_t>(k)].length) + ",spindle\n";
    dir.file("b.csv", b);
    const std::string command = "cd '" + dir.path +
                                "' && '" REPLAY_TOOL
                                "' --matches m.csv --annotations A=a.csv --annotations B=b.csv "
                                "night.csv >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir.path + "/err.txt");
    std::ifstream in(dir.path + "/m.csv");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, kMatchesHeader);
    std::map<std::string, int> count;  // scorer:source:status
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        for (std::size_t at = 0, comma;; at = comma + 1) {
            comma = line.find(',', at);
            f.push_back(line.substr(at, comma == std::string::npos ? comma : comma - at));
            if (comma == std::string::npos) break;
        }
        ASSERT_EQ(f.size(), 15u) << line;
        ++count[f[0] + ":" + f[1] + ":" + f[5]];
        if (f[1] == "detected") {
            // a detection's properties: its duration is its span; its frequency in the band
            EXPECT_NEAR(std::stod(f[11]), std::stod(f[4]) - std::stod(f[3]), 1e-9) << line;
            EXPECT_GT(std::stod(f[12]), 0) << line;
            EXPECT_GT(std::stod(f[13]), 0) << line;
            EXPECT_GE(std::stod(f[14]), 11) << line;
            EXPECT_LE(std::stod(f[14]), 15) << line;
        } else {
            EXPECT_EQ(f[11] + f[12] + f[13] + f[14], "") << line;  // none for a scorer's
        }
        if (f[5] == "TP") {
            // every burst lies in A's N2 from 300 s; B scored no stages
            EXPECT_EQ(f[10], f[0] == "A" ? "N2" : "") << line;
            EXPECT_FALSE(f[6].empty() || f[7].empty()) << line;
        }
    }
    // A: the six detections matched, of its nine spindles one before the search and two not
    // found; B: three matched, three detections more.
    EXPECT_EQ(count, (std::map<std::string, int>{{"A:A:FN", 2},
                                                 {"A:A:TP", 6},
                                                 {"A:A:outside", 1},
                                                 {"A:detected:TP", 6},
                                                 {"B:B:TP", 3},
                                                 {"B:detected:FP", 3},
                                                 {"B:detected:TP", 3}}));
    const std::string out = slurp(dir.path + "/out.txt");
    // The cell of the summary's row `label`.
    auto cell = [&out](const std::string &label) {
        const std::size_t at = out.find("\n" + label + "  ");
        if (at == std::string::npos) return std::string("no row");
        const std::size_t from = out.find_first_not_of(' ', at + 1 + label.size());
        return out.substr(from, out.find('\n', from) - from);
    };
    EXPECT_EQ(cell("scorers"), "A, B");
    EXPECT_EQ(cell("B: spindles TP/FP/FN (IoU >= 0.20)"), "3/3/0");
    // B against A: 3 of A's 8 spindles from the search start, no false ones.
    EXPECT_EQ(cell("A vs B: spindles of each"), "8/3 (368.6-460.0 s)");
    EXPECT_EQ(cell("A vs B: spindles TP/FP/FN (IoU >= 0.20)"), "3/0/5");
    EXPECT_EQ(cell("A vs B: spindle precision/recall/F1"), "1.000/0.375/0.545");
    EXPECT_EQ(cell("A vs B: mean IoU of matched pairs"), "1.000");
    // 6 of A's 9 spindles, the one before the search start missed.
    EXPECT_EQ(cell("recall over the scored span"), "0.667 (6 of 9 from 0.0 s)");
    EXPECT_EQ(cell("evaluation span (s)"), "368.6-460.0");

    const struct {
        const char *options, *message;
    } refused[] = {
        {"--score-span 10", "--score-span needs START:END"},
        {"--score-span 20:10", "--score-span needs START before END"},
        {"--score-span x:", "--score-span needs START:END in seconds"},
        {"--annotations A=a.csv --annotations A=b.csv", "two scorers named A"},
        {"--annotations detected=a.csv", "names the detector"},
        {"--matches m2.csv", "--matches lists the events matched to --annotations"},
    };
    for (const auto &c : refused) {
        const std::string run = "cd '" + dir.path + "' && '" REPLAY_TOOL "' " + c.options +
                                " night.csv >/dev/null 2>err.txt";
        EXPECT_EQ(std::system(run.c_str()) >> 8, 2) << c.options;
        EXPECT_NE(slurp(dir.path + "/err.txt").find(c.message), std::string::npos)
            << c.options << ": " << slurp(dir.path + "/err.txt");
    }
    // The C interface takes the span and the further scorers after the fields it had.
    algreplay_options opt{};
    const std::string a = dir.path + "/a.csv", second = "B=" + dir.path + "/b.csv";
    const char *more[] = {second.c_str()};
    opt.annotations = a.c_str();
    opt.more_annotations = more;
    opt.more_annotation_count = 1;
    opt.score_span = "0:400";
    algreplay_result r{};
    ASSERT_EQ(algreplay_analyse_file((dir.path + "/night.csv").c_str(), &opt, &r), 0) << r.error;
    const std::string json = r.json;
    algreplay_free(&r);
    for (const char *member :
         {"\"score_span\":{\"from_s\":0,\"to_s\":400}", "\"reference\":\"scorer1\",\"test\":\"B\"",
          "\"other_scorers\":[{\"annotations\":"})
        EXPECT_NE(json.find(member), std::string::npos) << member;
    opt.score_span = "5:5";
    EXPECT_EQ(algreplay_check_options(&opt, &r), 2);
    EXPECT_STREQ(r.error, "score_span needs START before END, not \"5:5\"");
    algreplay_free(&r);
}

// A study pairs each recording with its scoring by the naming rule: the scored night's
// study.csv row carries the agreement, the other night's is empty, the scoring files are
// not taken for recordings, and a newer scoring file redoes its recording only.
// The rows of a study.csv whose cells hold no comma, the header first.
std::vector<std::vector<std::string>> study_table(const std::string &path) {
    std::ifstream table(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(table, line);) {
        rows.emplace_back();
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos;
             from = comma + 1)
            rows.back().push_back(line.substr(from, comma - from));
        rows.back().push_back(line.substr(from));
    }
    return rows;
}

std::string table_cell(const std::vector<std::vector<std::string>> &rows, std::size_t row,
                       const std::string &column) {
    for (std::size_t k = 0; k < rows[0].size(); ++k)
        if (rows[0][k] == column) return rows.at(row).at(k);
    ADD_FAILURE() << "no column " << column;
    return std::string();
}

TEST(Scoring, StudyPairsRecordingsWithTheirScoring) {
    TempDir dir;
    const WholeRecording rec = night_recording();
    const std::string csv = night_csv(rec);
    ASSERT_EQ(mkdir((dir.path + "/in").c_str(), 0777), 0);
    dir.file("in/night.csv", csv);
    dir.file("in/other.csv", csv);
    const std::string scoring = dir.file("in/night-scoring.csv", night_scoring());
    const std::string study = "cd '" + dir.path +
                              "' && '" REPLAY_TOOL
                              "' --batch out --jobs 2 --annotations '{stem}-scoring.csv' in "
                              ">out.txt 2>err.txt";
    ASSERT_EQ(std::system(study.c_str()), 0) << slurp(dir.path + "/err.txt");
    EXPECT_NE(slurp(dir.path + "/out.txt").find("2 recordings, 2 replayed"), std::string::npos)
        << slurp(dir.path + "/out.txt");

    const std::vector<std::vector<std::string>> rows = study_table(dir.path + "/out/study.csv");
    ASSERT_EQ(rows.size(), 3u);
    auto cell = [&rows](std::size_t row, const std::string &column) {
        return table_cell(rows, row, column);
    };
    ASSERT_EQ(cell(1, "path"), "in/night.csv");
    ASSERT_EQ(cell(2, "path"), "in/other.csv");
    reset_library();
    const double sleep_s = analyse(rec, "alg-replay").sleep_point / 250.0;
    const struct {
        const char *column;
        double value;
    } kAgreement[] = {{"annotated_spindles", 8}, {"detected_spindles", 6},
                      {"spindle_tp", 6},         {"spindle_fp", 0},
                      {"spindle_fn", 2},         {"spindle_precision", 1},
                      {"spindle_recall", 0.75},  {"spindle_f1", 2 * 0.75 / 1.75},
                      {"sleep_onset_s", 300},    {"sleep_point_minus_onset_s", sleep_s - 300}};
    EXPECT_EQ(cell(1, "annotations"), "in/night-scoring.csv");
    for (const auto &c : kAgreement) {
        EXPECT_DOUBLE_EQ(std::strtod(cell(1, c.column).c_str(), nullptr), c.value) << c.column;
        EXPECT_EQ(cell(2, c.column), "") << c.column;
    }
    EXPECT_EQ(cell(1, "persistent_sleep_s"), "");  // 150 s of N2: never 20 epochs in a row
    EXPECT_EQ(cell(2, "annotations"), "");
    // One scorer: no pair; 6 of the 9 spindles of the whole recording found.
    EXPECT_EQ(cell(1, "scorer_pair_f1"), "");
    EXPECT_DOUBLE_EQ(std::strtod(cell(1, "spindle_recall_scored_span").c_str(), nullptr), 6.0 / 9);
    // Pooled over the one paired recording: its counts.
    const std::string agreement = slurp(dir.path + "/out/study-agreement.csv");
    EXPECT_EQ(agreement.substr(0, agreement.find('\n')),
              "reference,test,recordings,tp,fp,fn,precision,recall,f1,f1_mean,f1_sd");
    EXPECT_NE(agreement.find("\nscorer1,detector,1,6,0,2,1,0.75,0.857142857142857"),
              std::string::npos)
        << agreement;
    EXPECT_NE(slurp(dir.path + "/out.txt").find("scorer1,detector,1,6,0,2"), std::string::npos);

    const std::string again = "cd '" + dir.path +
                              "' && '" REPLAY_TOOL
                              "' --batch out --annotations '{stem}-scoring.csv' in >out.txt";
    ASSERT_EQ(std::system(again.c_str()), 0);
    EXPECT_NE(slurp(dir.path + "/out.txt").find("0 replayed, 2 up to date"), std::string::npos)
        << slurp(dir.path + "/out.txt");
    const std::string newer = "sleep 0.01 && touch '" + scoring + "'";
    ASSERT_EQ(std::system(newer.c_str()), 0);
    ASSERT_EQ(std::system(again.c_str()), 0);
    EXPECT_NE(slurp(dir.path + "/out.txt").find("1 replayed, 1 up to date"), std::string::npos)
        << slurp(dir.path + "/out.txt");
    // Without the rule the options differ: both again, and the scoring file, an annotation
    // table, is skipped rather than taken for a recording.
    const std::string plain = "cd '" + dir.path + "' && '" REPLAY_TOOL "' --batch out in >out.txt";
    EXPECT_EQ(std::system(plain.c_str()), 0);
    EXPECT_NE(slurp(dir.path + "/out.txt").find("2 recordings, 2 replayed, 0 up to date, 0 failed"),
              std::string::npos)
        << slurp(dir.path + "/out.txt");
    EXPECT_NE(slurp(dir.path + "/out.txt").find("skipped: in/night-scoring.csv"),
              std::string::npos);
}

// A study with two scorers' rules, A (night_scoring) and B (the first three bursts as A
// scored them, no stages), where other.csv has B's file only: the first-scorer columns are
// A's, empty where A's file is missing, as is the pair's F1; the pooled agreement sums each
// comparison over the recordings that have it.
TEST(Scoring, StudyOfTwoScorersKeepsEachInItsPlace) {
    TempDir dir;
    const std::string csv = night_csv(night_recording());
    ASSERT_EQ(mkdir((dir.path + "/in").c_str(), 0777), 0);
    dir.file("in/night.csv", csv);
    dir.file("in/other.csv", csv);
    dir.file("in/night-a.csv", night_scoring());
    std::string b = "onset,duration,description\n";
    for (int k = 0; k < 3; ++k)
        b += std::to_string(kNight.spindles[static_cast<std::size_t>(k)].start) + "," +
             std::to_string(kNight.spindles[static_cast<std::size_t>(k)].length) + ",spindle\n";
    dir.file("in/night-b.csv", b);
    dir.file("in/other-b.csv", b);
    const std::string study = "cd '" + dir.path +
                              "' && '" REPLAY_TOOL
                              "' --batch out --annotations 'A={stem}-a.csv' "
                              "--annotations 'B={stem}-b.csv' in >out.txt 2>err.txt";
    ASSERT_EQ(std::system(study.c_str()), 0) << slurp(dir.path + "/err.txt");
    const std::vector<std::vector<std::string>> rows = study_table(dir.path + "/out/study.csv");
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(table_cell(rows, 1, "path"), "in/night.csv");
    ASSERT_EQ(table_cell(rows, 2, "path"), "in/other.csv");
    // night: A's 6/0/2 against the detector; B against A on the detector's span: A's 8
    // spindles there, B's 3 all matched: 3/0/5, F1 6/11.
    const struct {
        const char *column;
        const char *night, *other;
    } kCells[] = {{"annotations", "in/night-a.csv", ""},
                  {"annotated_spindles", "8", ""},
                  {"spindle_tp", "6", ""},
                  {"spindle_fp", "0", ""},
                  {"spindle_fn", "2", ""},
                  {"spindle_recall", "0.75", ""},
                  {"sleep_onset_s", "300", ""},
                  {"spindle_recall_scored_span", nullptr, ""},
                  {"scorer_pair_f1", nullptr, ""}};
    for (const auto &c : kCells) {
        if (c.night) {
            EXPECT_EQ(table_cell(rows, 1, c.column), c.night) << c.column;
        }
        EXPECT_EQ(table_cell(rows, 2, c.column), c.other) << c.column;
    }
    EXPECT_DOUBLE_EQ(std::strtod(table_cell(rows, 1, "scorer_pair_f1").c_str(), nullptr), 6.0 / 11);
    EXPECT_DOUBLE_EQ(
        std::strtod(table_cell(rows, 1, "spindle_recall_scored_span").c_str(), nullptr), 6.0 / 9);
    // Pooled: A over night only; B 3/3/0 in each recording; the pair in night only.
    const std::string pooled = slurp(dir.path + "/out/study-agreement.csv");
    for (const char *line :
         {"\nA,detector,1,6,0,2,1,0.75,", "\nB,detector,2,6,6,0,0.5,1,", "\nA,B,1,3,0,5,1,0.375,"})
        EXPECT_NE(pooled.find(line), std::string::npos) << line << " in\n" << pooled;
}
}  // namespace

namespace {

// The research search, through the tool: labelled where it is used, and every output but the
// detector's events the same as without it.
TEST(Scoring, SearchFromTheBaselineIsLabelledAndChangesOnlyTheSleepEvents) {
    TempDir dir;
    const std::size_t n = static_cast<std::size_t>(kEarlyNight.seconds * 250);
    std::vector<double> fp7(n), fp8(n);
    uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        fp7[i] = sleeptest::sample(kEarlyNight, static_cast<long>(i), seed);
        fp8[i] = 0.8 * fp7[i];
    }
    const double *channels[2] = {fp7.data(), fp8.data()};
    dir.file("early.csv", night_csv(recording_of_samples(channels, n, 250, InputOptions())));
    auto run = [&](const std::string &options, const std::string &json) {
        const std::string command = "cd '" + dir.path + "' && '" REPLAY_TOOL "' " + options +
                                    " --json " + json + " early.csv >" + json + ".txt 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << slurp(dir.path + "/" + json + ".txt");
        return std::make_pair(slurp(dir.path + "/" + json), slurp(dir.path + "/" + json + ".txt"));
    };
    const auto [plain, plain_text] = run("", "plain.json");
    const auto [early, early_text] = run("--search-from-baseline", "early.json");
    const std::size_t events = plain.find("\"events\"");
    ASSERT_NE(events, std::string::npos);
    EXPECT_EQ(early.substr(0, events), plain.substr(0, events));
    EXPECT_NE(plain_text.find("spindles accepted"), std::string::npos);
    EXPECT_EQ(plain.find("not the app's behaviour"), std::string::npos);
    EXPECT_EQ(plain_text.find("not the app's behaviour"), std::string::npos);
    EXPECT_NE(early_text.find("3 ("), std::string::npos) << early_text;
    EXPECT_NE(early_text.find("from the spindle baseline (--search-from-baseline; not the app's "
                              "behaviour)"),
              std::string::npos);
    EXPECT_NE(early.find("\"search_from_baseline\":\"from the spindle baseline; not the app's "
                         "behaviour\""),
              std::string::npos);
    EXPECT_NE(early.find("\"detail\":\"baseline (not the app's behaviour)\""), std::string::npos);
}

// An annotation table beside the recordings of a study run without --annotations is listed as
// skipped, with the hint, and the study succeeds.
TEST(Scoring, StudySkipsAnnotationTables) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir.path + "/in").c_str(), 0777), 0);
    std::string csv = "FP7,FP8\n";
    for (int i = 0; i < 250 * 20; ++i)
        csv += std::to_string(10 * std::sin(i * 0.3)) + "," +
               std::to_string(8 * std::cos(i * 0.2)) + "\n";
    dir.file("in/night.csv", csv);
    dir.file("in/night-scoring.csv", "onset;duration;description\n12,5;1,0;spindle\n");
    const std::string command =
        "cd '" + dir.path + "' && '" REPLAY_TOOL "' --batch out in >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir.path + "/err.txt");
    const std::string out = slurp(dir.path + "/out.txt");
    EXPECT_NE(out.find("study: 1 recordings, 1 replayed"), std::string::npos) << out;
    EXPECT_NE(out.find("skipped: in/night-scoring.csv: an annotation table (onset, duration, "
                       "description), not a recording; pair it with its recording with "
                       "--annotations"),
              std::string::npos)
        << out;
    EXPECT_EQ(slurp(dir.path + "/out/study.csv").find("night-scoring"), std::string::npos);
}

}  // namespace
