// Spindle recognition: start of counting, accepted durations, the catch and
// its replacement rule, the sleep point, the reset and the clock.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "alg_algorithm.h"
#include "sleep/sleep_fixture.h"

namespace {

using sleeptest::SleepTest;

// Drives spindle_recognize through the globals it reads, setting cfg_spindle, cfg_s and
// g_time_index directly, then checks what it leaves in them. A measure above the threshold opens a
// candidate at the current clock, a measure below it closes the candidate, and an accepted end
// time enters spindle_catch, from which sleep_point is taken. That search needs a nonzero
// start_count. The state is global, so the tests that loop over cases clear the detector before
// each case. The last two tests cover reset_sleep and the clock that sleep_detect advances.
constexpr double kBase = 1.0;

// Counting has started; the threshold is kBase.
void start_counting() {
    cfg_spindle.start_count = 1;
    cfg_spindle.rms_base = kBase;
}

// One block with the given measure, the clock moving as sleep_detect moves it.
void block_with_measure(double rms) {
    // The clock moves before the recognizer runs, so a candidate is stamped with the time at the
    // end of its block: from 80000, the first block above the threshold starts it at 80016.
    g_time_index += 16;
    cfg_spindle.spindle_rms = rms;
    spindle_recognize();
}

// A candidate of the given length in samples that ends at `end`.
void spindle_ending_at(int end, int length = 320) {
    // Two calls are enough, because the duration comes from the clock and not from the number of
    // calls. The default 320 samples lie inside the accepted range of 256 to 736 that
    // AcceptedDurations checks.
    g_time_index = end - length;
    cfg_spindle.spindle_rms = 2 * kBase;
    spindle_recognize();
    g_time_index = end;
    cfg_spindle.spindle_rms = 0.5 * kBase;
    spindle_recognize();
}

// Copies the catch, oldest end first and newest at index 5, so that one EXPECT_EQ compares all six
// entries.
std::array<int, 6> catch_now() {
    std::array<int, 6> c;
    for (int i = 0; i < 6; ++i) c[static_cast<size_t>(i)] = cfg_spindle.spindle_catch[i];
    return c;
}

TEST_F(SleepTest, AcceptedDurations) {
    struct Case {
        int blocks_above;  // the candidate lasts 16 samples per block
        bool accepted;
    };
    // The cases sit on both sides of each limit: 240 samples are dropped and 256 accepted, 736
    // accepted and 752 dropped.
    for (const Case c : {Case{15, false}, Case{16, true}, Case{46, true}, Case{47, false}}) {
        sleeptest::clear_detector();
        start_counting();
        g_time_index = 80000;
        block_with_measure(2);  // starts at 80016
        for (int k = 1; k < c.blocks_above; ++k) block_with_measure(3);
        block_with_measure(0.5);
        // The closing block counts towards the length: with 16 blocks above, the start is 80016
        // and the block below the threshold falls at 80016 + 256 = 80272.
        const int end = 80016 + 16 * c.blocks_above;
        EXPECT_EQ(cfg_spindle.spindle_catch[5], c.accepted ? end : 0) << 16 * c.blocks_above;
        EXPECT_EQ(cfg_spindle.sp_start_ind, 0) << "dropped or not, the candidate is over";
    }
}

TEST_F(SleepTest, AMeasureEqualToTheThresholdChangesNothing) {
    start_counting();
    g_time_index = 50000;
    block_with_measure(kBase);
    EXPECT_EQ(cfg_spindle.sp_start_ind, 0) << "equal does not start";
    block_with_measure(1.5);
    ASSERT_EQ(cfg_spindle.sp_start_ind, 50032);
    // Twenty equal blocks keep the candidate open, and the block at 0.99 closes it 21 * 16 = 336
    // samples after the start, a length that is accepted and so shows up in the catch.
    for (int k = 0; k < 20; ++k) block_with_measure(kBase);
    EXPECT_EQ(cfg_spindle.sp_start_ind, 50032) << "equal does not end";
    block_with_measure(0.99);
    EXPECT_EQ(cfg_spindle.spindle_catch[5], 50032 + 21 * 16);
}

TEST_F(SleepTest, NothingIsLookedForBeforeCountingStarts) {
    cfg_spindle.rms_base = kBase;
    // Twenty blocks at 5 and then zeros would make an accepted candidate of 320 samples. It is
    // start_count, still zero from SetUp, that keeps it from being opened.
    for (int k = 0; k < 30; ++k) block_with_measure(k < 20 ? 5 : 0);
    EXPECT_EQ(cfg_spindle.sp_start_ind, 0);
    EXPECT_EQ(cfg_spindle.spindle_catch[5], 0);
}

TEST_F(SleepTest, StartOfCountingAndTestTimes) {
    struct Case {
        const char *what;
        int psd_timer;
        // Index 1 holds the value a fired test leaves, zero meaning not fired; index 0 holds the
        // test's time, which the recognizer fills in.
        double downtrend[2], stability[2];
        int start_count;
        double downtrend_time, stability_time;
    };
    // At g_time_index 100000 a test time is 100000 - 46080 = 53920.
    const std::vector<Case> cases = {
        {"downtrend at a spectral step", 1, {0, 0.3}, {0, 0}, 53920, 53920, 0},
        {"stability at a spectral step", 1, {0, 0}, {0, 0.01}, 53920, 0, 53920},
        {"both at once", 1, {0, 0.3}, {0, 0.01}, 53920, 53920, 53920},
        {"outside a spectral step only the time is set", 0, {0, 0.3}, {0, 0}, 0, 53920, 0},
        {"a time already set", 1, {7, 0.3}, {0, 0}, 0, 7, 0},
        {"no test fired", 1, {0, 0}, {0, 0}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A time that is already set is kept, as the case with 7 shows, so a leftover from the
        // previous case would change the result.
        sleeptest::clear_detector();
        g_time_index = 100000;
        cfg_s.psd_timer = c.psd_timer;
        cfg_spindle.psd_downtrend[0] = c.downtrend[0];
        cfg_spindle.psd_downtrend[1] = c.downtrend[1];
        cfg_spindle.psd_stability[0] = c.stability[0];
        cfg_spindle.psd_stability[1] = c.stability[1];
        spindle_recognize();
        EXPECT_EQ(cfg_spindle.start_count, c.start_count) << c.what;
        EXPECT_EQ(cfg_spindle.psd_downtrend[0], c.downtrend_time) << c.what;
        EXPECT_EQ(cfg_spindle.psd_stability[0], c.stability_time) << c.what;
    }
    // Once set, start_count stays.
    sleeptest::clear_detector();
    g_time_index = 100000;
    cfg_s.psd_timer = 1;
    // The stability test gets its time of 53920 in this call, yet the nonzero count of 12 must not
    // be overwritten with it.
    cfg_spindle.start_count = 12;
    cfg_spindle.psd_stability[1] = 0.01;
    spindle_recognize();
    EXPECT_EQ(cfg_spindle.start_count, 12);
    EXPECT_EQ(cfg_spindle.psd_stability[0], 53920.0);
}

TEST_F(SleepTest, CatchAndItsReplacementRule) {
    using Catch = std::array<int, 6>;
    struct Case {
        const char *what;
        std::vector<int> ends;
        // Ends run from oldest to newest, with zeros in front while fewer than six are held.
        Catch expected;
        int sleep_point;
    };
    // A new end replaces the newest entry when it is more than 7500 later and that entry is itself
    // not within 7500 of the one before; otherwise the entries shift left and it is appended. With
    // 50000, 55000, 62501 the middle end is 5000 from the first, so it stays despite the gap of
    // 7501. With 50000, 55000, 70000, 80000 the third is 15000 from its neighbour, so 80000 takes
    // its place.
    const std::vector<Case> cases = {
        {"the first spindle stays", {50000}, {0, 0, 0, 0, 0, 50000}, 0},
        {"7501 after a lone first spindle replaces it", {50000, 57501}, {0, 0, 0, 0, 0, 57501}, 0},
        {"7500 after it joins it", {50000, 57500}, {0, 0, 0, 0, 50000, 57500}, 0},
        {"a chained spindle is not replaced",
         {50000, 55000, 62501},
         {0, 0, 0, 50000, 55000, 62501},
         0},
        {"a spindle far from both neighbours is replaced",
         {50000, 55000, 70000, 80000},
         {0, 0, 0, 50000, 55000, 80000},
         0},
        {"six within 7500: the fifth is the sleep point",
         {50000, 55000, 60000, 65000, 70000, 75000},
         {50000, 55000, 60000, 65000, 70000, 75000},
         70000},
        {"the sleep point stays with a seventh",
         {50000, 55000, 60000, 65000, 70000, 75000, 80000},
         {55000, 60000, 65000, 70000, 75000, 80000},
         70000},
        {"an isolated spindle gives way to the next",
         {50000, 55000, 60000, 65000, 80000, 90000},
         {0, 50000, 55000, 60000, 65000, 90000},
         0},
        {"and the chain goes on from there",
         {50000, 55000, 60000, 65000, 80000, 90000, 95000},
         {50000, 55000, 60000, 65000, 90000, 95000},
         90000},
        {"a full catch whose newest gap is large",
         {50000, 55000, 60000, 65000, 70000, 80000},
         {50000, 55000, 60000, 65000, 70000, 80000},
         70000},
    };
    for (const Case &c : cases) {
        sleeptest::clear_detector();
        start_counting();
        for (int end : c.ends) spindle_ending_at(end);
        EXPECT_EQ(catch_now(), c.expected) << c.what;
        EXPECT_EQ(cfg_spindle.sleep_point, c.sleep_point) << c.what;
    }
}

TEST_F(SleepTest, ResetClearsTheRecordingAndKeepsTheRest) {
    start_counting();
    // Six ends 5000 apart fill the catch and set the sleep point, so the reset has real results to
    // clear as well as the values written by hand below.
    for (int end : {50000, 55000, 60000, 65000, 70000, 75000}) spindle_ending_at(end);
    ASSERT_EQ(cfg_spindle.sleep_point, 70000);
    cfg_spindle.psd_downtrend[1] = 0.2;
    cfg_spindle.psd_catch[100] = 0.3;
    cfg_spindle.psd_med_catch[3] = 0.4;
    cfg_spindle.spindle_rms_catch[1000] = 0.5;
    cfg_spindle.sp_start_ind = 123;
    cfg_spindle.psd_high = 0.6;
    cfg_spindle.psd_std = 0.007;
    // Nonzero values in the block state and filter arrays reveal a reset that reaches beyond the
    // recording; the checks below expect them unchanged.
    cfg_s = {1, 9, 1, 32, 1, 48, 1};
    filt1_zf_sleep[1][2] = 3.5;
    g_data_filt2_s[1][7] = 4.5;

    reset_sleep();
    struct_cfg_spindle cleared;
    // The comparison below covers all bytes of the struct, padding included, so the expected copy
    // is zeroed with memset before the two fields that survive the reset are put back.
    std::memset(&cleared, 0, sizeof cleared);
    cleared.rms_base = kBase;
    cleared.psd_std = 0.007;
    EXPECT_EQ(std::memcmp(&cfg_spindle, &cleared, sizeof cleared), 0);
    EXPECT_EQ(g_time_index, 0);
    EXPECT_EQ(cfg_s.count, 9);
    EXPECT_EQ(cfg_s.sqd_delay, 32);
    EXPECT_EQ(cfg_s.bad_flag, 1);
    EXPECT_EQ(filt1_zf_sleep[1][2], 3.5);
    EXPECT_EQ(g_data_filt2_s[1][7], 4.5);
}

TEST_F(SleepTest, ClockMovesSixteenPerBlock) {
    // 999 is no multiple of 16, so the expected times 16, 32 and so on can be met only if the
    // reset really returns the clock to zero.
    g_time_index = 999;
    reset_sleep();
    const double zeros[2][16] = {};
    for (int n = 1; n <= 40; ++n) {
        EXPECT_EQ(sleep_detect(zeros), 0);
        ASSERT_EQ(g_time_index, 16 * n);
    }
}

}  // namespace
