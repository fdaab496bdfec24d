// Brain-state indices and band energies, and get_algorithm_result over slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "realtime/indices.h"
#include "realtime_fixtures.h"

namespace {

using namespace rt_test;

// Tests the index formulas on hand-set band powers first, then the per-slot results over streamed
// blocks. The formula tests call alg::brain_indices through indices(), while the slot tests push
// blocks through get_algorithm_result under a fixture that resets the library. Both halves meet in
// the global cfg, whose sqd_flag holds window quality codes and is also where brain_indices
// reports a non-finite mindfulness. A slot's blocks must arrive in stream order because its
// buffers carry over: with 29-sample blocks, the 512-sample first window completes at block 18 and
// the next ones at blocks 22 and 27.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative band powers: every band 10 on both channels unless set.
struct Bands {
    // r goes to brain_indices as the relative table and a as the absolute one, both indexed by
    // row, then channel. set() changes r alone, so a test of absolute values writes a directly.
    double r[10][2], a[10][2];
    Bands() {
        for (int i = 0; i < 10; ++i)
            for (int c = 0; c < 2; ++c) r[i][c] = a[i][c] = 10.0;
    }
    // Returning the object lets a case table chain rows on a temporary, which is copied into its
    // Case before it dies.
    Bands &set(int row, double ch0, double ch1) {
        r[row][0] = ch0;
        r[row][1] = ch1;
        return *this;
    }
};

algorithmTarget indices(const Bands &b, double corr) {
    // brain_indices leaves its codes in the global cfg, so they are cleared here; otherwise a code
    // from one case would still be there for the next.
    cfg.sqd_flag[0] = cfg.sqd_flag[1] = 0;
    algorithmTarget out = {};
    alg::brain_indices(b.r, b.a, corr, &out);
    return out;
}

TEST(Indices, FocusAndMindfulness) {
    struct Case {
        const char *name;
        Bands bands;
        double corr, focus, mindfulness;
    };
    // Mindfulness is focus minus twice the correlation: -1 - 2 * 0.5 = -2. Focus is a log10, so a
    // ratio of 10000 gives 4 and clamps to 3, and 0.01 gives -2 and clamps to -1. The last case
    // shows that ratios are averaged per channel: 10/0 makes the mean infinite, hence 3, whereas a
    // ratio of the channel means would be 10/5. A zero mean in row 9 yields 0 instead.
    const Case cases[] = {
        {"theta equals 13-22 Hz", Bands().set(1, 4, 9).set(9, 4, 9), 0.25, 0.0, -0.5},
        {"ratio 10000 clamps to 3", Bands().set(1, 1e4, 2e4).set(9, 1, 2), 0.0, 3.0, 3.0},
        {"ratio 0.01 clamps to -1", Bands().set(1, 0.01, 0.02).set(9, 1, 2), 0.5, -1.0, -2.0},
        {"ratio 10", Bands().set(1, 10, 10).set(9, 1, 1), 0.0, 1.0, 1.0},
        {"13-22 Hz mean exactly 0", Bands().set(9, 0, 0), 0.1, 0.0, -0.2},
        {"one channel's 13-22 Hz power 0", Bands().set(9, 0, 10), 0.0, 3.0, 3.0},
    };
    for (const Case &c : cases) {
        const algorithmTarget t = indices(c.bands, c.corr);
        EXPECT_DOUBLE_EQ(t.focus, c.focus) << c.name;
        EXPECT_DOUBLE_EQ(t.mindfullness, c.mindfulness) << c.name;
        EXPECT_EQ(cfg.sqd_flag[0], 0) << c.name;
        EXPECT_EQ(cfg.sqd_flag[1], 0) << c.name;
    }
}

TEST(Indices, EmotionFatigueStressRelaxation) {
    // delta 1, theta 2, alpha 3 (6 on channel 1), beta 4, 20-37 Hz 1, 13-22 Hz 6.
    Bands b;
    // Channel ratios are averaged before the logarithm. For fatigue, delta + theta + alpha is 6 on
    // channel 0 and 9 on channel 1; over beta 4 that is 1.5 and 2.25, so the result is
    // log10(1.875).
    b.set(0, 1, 1).set(1, 2, 2).set(2, 3, 6).set(6, 4, 4).set(7, 1, 1).set(9, 6, 6);
    const algorithmTarget t = indices(b, 0.0);
    EXPECT_NEAR(t.emotion, std::log10(2.0), 1e-15);
    EXPECT_NEAR(t.fatigue, std::log10((6.0 / 4 + 9.0 / 4) / 2), 1e-15);
    EXPECT_NEAR(t.stress, std::log10(0.25), 1e-15);
    EXPECT_NEAR(t.relax, std::log10((2.0 + 1.0) / 2), 1e-15);
}

TEST(Indices, EnergiesAreChannelMeansOfTheirRows) {
    Bands b;
    for (int i = 0; i < 10; ++i) {
        b.set(i, i + 1.0, 3 * (i + 1.0));   // mean 2 (i + 1)
        b.a[i][0] = b.a[i][1] = 100.0 * i;  // mean 100 i
    }
    const energyName e = indices(b, 0.0).energy;
    struct Field {
        double value;
        int row;
    };
    // Every row has its own mean, so a field read from the wrong row fails, and the channels
    // differ threefold, so reading one channel alone fails too. Row 3 holds 4 and 12, mean 8.
    // These small integers are exact in a double, which permits EXPECT_EQ.
    const Field relative[] = {{e.deltaRelative, 0}, {e.thetaRelative, 1}, {e.alphaRelative, 2},
                              {e.lowBeta, 3},       {e.betaRelative, 6},  {e.hiBeta, 7},
                              {e.gammaRelative, 8}, {e.acBeta, 9}};
    for (const Field &f : relative) EXPECT_EQ(f.value, 2.0 * (f.row + 1)) << "row " << f.row;
    const Field absolute[] = {{e.deltaAbsolute, 0},
                              {e.thetaAbsolute, 1},
                              {e.alphaAbsolute, 2},
                              {e.betaAbsolute, 6},
                              {e.gammaAbsolute, 8}};
    for (const Field &f : absolute) EXPECT_EQ(f.value, 100.0 * f.row) << "row " << f.row;
}

TEST(Indices, NonFiniteMindfulnessBecomesZeroWithItsCode) {
    struct Case {
        const char *name;
        Bands bands;
        double corr;
        int code0, code1;
    };
    // Here the two flags are not channels: the first takes the code of the correlation, the second
    // that of focus. Code 11 marks a NaN and 12 an infinity.
    const Case cases[] = {
        {"NaN correlation", Bands(), kNaN, 11, 0},
        {"NaN focus", Bands().set(1, kNaN, 1), 0.0, 0, 11},
        {"both NaN", Bands().set(9, kNaN, 1), kNaN, 11, 11},
        {"infinite correlation", Bands(), -kInf, 12, 0},
    };
    for (const Case &c : cases) {
        const algorithmTarget t = indices(c.bands, c.corr);
        EXPECT_EQ(t.mindfullness, 0.0) << c.name;
        EXPECT_EQ(cfg.sqd_flag[0], c.code0) << c.name;
        EXPECT_EQ(cfg.sqd_flag[1], c.code1) << c.name;
    }
    // Only mindfulness is replaced: the others go out as computed.
    EXPECT_TRUE(std::isnan(indices(Bands().set(2, 0, 0), 0.0).emotion));
}

// ---- get_algorithm_result over slots --------------------------------------------------------

using Results = std::vector<algorithmTarget>;

// Feeds `blocks` blocks of the two streams to slot `index` from block `from`.
void feed(Results &run, int index, const std::vector<double> &c0, const std::vector<double> &c1,
          int from, int blocks) {
    // Blocks are taken by their position in the stream, so a later call can resume where an
    // earlier one stopped. When feeding starts at block 0, run[k] is the result of block k + 1 in
    // the tests' one-based counting.
    for (int b = from; b < from + blocks; ++b)
        run.push_back(get_algorithm_result(block_of(c0, c1, b).data(), index));
}

bool same(const algorithmTarget &x, const algorithmTarget &y) {
    // Comparing bytes makes identical NaNs equal, which == would not, and tells -0.0 from 0.0.
    return std::memcmp(&x, &y, sizeof x) == 0;  // the record has no padding
}

class Slots : public ::testing::Test {
  protected:
    // Slots, buffers and filter states are globals, so without the reset a test would start from
    // its predecessor's samples.
    void SetUp() override { reset_library_and_init(); }
};

TEST_F(Slots, BlocksWithoutAWindowReportTheSlotsCodesOnly) {
    // 17 blocks are 493 samples, 19 short of the first window.
    const std::vector<double> x = eeg_like(17 * ALG_BLOCK, 1);
    Results run;
    feed(run, 4, x, x, 0, 17);
    const algorithmTarget zero = {};
    for (const algorithmTarget &t : run) {
        EXPECT_EQ(t.isValid, 0);
        EXPECT_EQ(t.sqdValid, 0);
        EXPECT_EQ(t.sqd[0], 1);
        EXPECT_EQ(t.sqd[1], 1);
        // Covers the fields laid out ahead of isValid, which must stay all zero bits while no
        // window has completed.
        EXPECT_EQ(std::memcmp(&t, &zero, offsetof(algorithmTarget, isValid)), 0);
    }
}

TEST_F(Slots, ABadWindowBeforeAnyGoodOne) {
    const std::vector<double> zeros(18 * ALG_BLOCK, 0.0);
    Results run;
    feed(run, 6, zeros, zeros, 0, 18);
    const algorithmTarget &t = run.back();
    EXPECT_EQ(t.sqdValid, 1);
    EXPECT_EQ(t.isValid, 0);
    EXPECT_EQ(t.sqd[0], 5);
    EXPECT_EQ(t.focus, 0.0);
    EXPECT_EQ(t.mindfullness, 0.0);
    // Indices are computed for a bad window too, from the powers the slot holds. No good window
    // has filled them yet, so these ratios are NaN, while focus has its zero-mean case and gives
    // 0.
    EXPECT_TRUE(std::isnan(t.emotion));
    EXPECT_TRUE(std::isnan(t.stress));
    EXPECT_TRUE(std::isnan(t.fatigue));
    EXPECT_TRUE(std::isnan(t.relax));
}

TEST_F(Slots, TheSlotsNameSelectsTheQualityModel) {
    const std::vector<double> zeros(18 * ALG_BLOCK, 0.0);
    const int eeg_m = add_device("Tarn-EEGM-realtime-test");
    ASSERT_GE(eeg_m, 0);
    // Must differ from the slot just named, or both runs would use the same model.
    const int other = eeg_m == 0 ? 1 : 0;  // a placeholder name: the ordinary model
    Results on_eeg_m, on_other;
    feed(on_eeg_m, eeg_m, zeros, zeros, 0, 18);
    feed(on_other, other, zeros, zeros, 0, 18);
    delete_device("Tarn-EEGM-realtime-test");
    EXPECT_EQ(on_eeg_m.back().sqd[0], 1) << "EEG-M: peak-to-peak 0";
    EXPECT_EQ(on_other.back().sqd[0], 5) << "ordinary model: flat stretch";
}

TEST_F(Slots, GoodWindowsKeepTheirBandPowersForBadOnes) {
    std::vector<double> x = eeg_like(40 * ALG_BLOCK, 2), y = eeg_like(40 * ALG_BLOCK, 3);
    // Index 638 is the first sample of block 23. Block 22's window covers samples 1 to 637 at
    // most, so it stays clean, while block 27's covers 251 to 762 and ends in 124 zeros.
    for (size_t i = 22 * ALG_BLOCK; i < y.size(); ++i) y[i] = 0.0;  // flat from block 23
    Results run;
    feed(run, 1, x, y, 0, 27);
    const algorithmTarget &good = run[17], &bad = run[26];
    ASSERT_EQ(good.isValid, 1);
    ASSERT_EQ(bad.sqdValid, 1);
    ASSERT_EQ(bad.isValid, 0);
    EXPECT_EQ(bad.sqd[1], 5);
    // Block 22's window was still good; block 27's reuses block 22's powers with corr 0.
    const algorithmTarget &last_good = run[21];
    ASSERT_EQ(last_good.isValid, 1);
    EXPECT_EQ(std::memcmp(&bad.energy, &last_good.energy, sizeof bad.energy), 0);
    EXPECT_EQ(bad.focus, last_good.focus);
    EXPECT_EQ(bad.mindfullness, bad.focus) << "corr 0 on a bad window";
    // The slot keeps the powers of its last good window.
    EXPECT_EQ(last_good.energy.alphaRelative,
              (dev1_cfg.power_relative[2][0] + dev1_cfg.power_relative[2][1]) * 0.5);
    EXPECT_EQ(last_good.energy.gammaAbsolute,
              (dev1_cfg.power_absolute[8][0] + dev1_cfg.power_absolute[8][1]) * 0.5);
    // Guards the comparisons above: block 22 really replaced the powers of block 18, so the match
    // is not with values left from the first window.
    EXPECT_NE(good.energy.alphaRelative, last_good.energy.alphaRelative);
}

TEST_F(Slots, ANaNSampleGivesCode11InTheFollowingBlocks) {
    std::vector<double> x = eeg_like(30 * ALG_BLOCK, 4), y = eeg_like(30 * ALG_BLOCK, 5);
    x[300] = kNaN;  // in the first window; NaN passes the quality tests
    Results run;
    feed(run, 3, x, y, 0, 22);
    const algorithmTarget &first = run[17];
    EXPECT_EQ(first.sqdValid, 1);
    // The result copies the quality codes before the indices are computed, so code 11 is stored in
    // the slot too late for this block and appears in the ones that complete no window.
    EXPECT_EQ(first.sqd[0], 0) << "this block shows the quality codes";
    EXPECT_EQ(first.mindfullness, 0.0);
    for (int b = 18; b < 21; ++b) {
        EXPECT_EQ(run[static_cast<size_t>(b)].sqd[0], 11) << "block " << b + 1;
        // Both flags show 11 although one channel had the NaN, since it spoils the correlation and
        // focus alike.
        EXPECT_EQ(run[static_cast<size_t>(b)].sqd[1], 11) << "block " << b + 1;
    }
    EXPECT_EQ(run[21].sqd[0], 0) << "the next window replaces the codes";
}

TEST_F(Slots, TwoSlotsFedAlternatelyEqualEachFedAlone) {
    const int blocks = 60;
    const std::vector<double> a0 = eeg_like(blocks * ALG_BLOCK, 21),
                              a1 = eeg_like(blocks * ALG_BLOCK, 22),
                              b0 = eeg_like(blocks * ALG_BLOCK, 23, 40.0),
                              b1 = eeg_like(blocks * ALG_BLOCK, 24, 40.0);
    Results alternate_a, alternate_b, alone_a, alone_b;
    for (int b = 0; b < blocks; ++b) {
        // Each call loads its slot into the shared working state and saves it afterwards. Any part
        // left out of that exchange would let the other stream's samples leak in and break the
        // match with the runs alone.
        feed(alternate_a, 2, a0, a1, b, 1);
        feed(alternate_b, 7, b0, b1, b, 1);
        // An index outside 0..9 in between loads and saves no slot.
        get_algorithm_result(block_of(b0, a0, b).data(), 10);
        get_algorithm_result(block_of(a1, b1, b).data(), -1);
    }
    feed(alone_a, 3, a0, a1, 0, blocks);
    feed(alone_b, 8, b0, b1, 0, blocks);
    int good = 0;
    for (int b = 0; b < blocks; ++b) {
        const size_t i = static_cast<size_t>(b);
        EXPECT_TRUE(same(alternate_a[i], alone_a[i])) << "block " << b + 1;
        EXPECT_TRUE(same(alternate_b[i], alone_b[i])) << "block " << b + 1;
        good += alone_a[i].isValid + alone_b[i].isValid;
    }
    // 60 blocks are 1740 samples, and windows need 512 + 125 k, so k runs from 0 to 9: ten windows
    // per stream.
    EXPECT_EQ(good, 2 * 10) << "every window of both streams was good";
}

TEST_F(Slots, AnIndexOutsideTheTableContinuesTheLastSlotUnsaved) {
    const std::vector<double> x = eeg_like(30 * ALG_BLOCK, 31), y = eeg_like(30 * ALG_BLOCK, 32);
    Results run;
    feed(run, 5, x, y, 0, 17);
    // Copied before the out-of-range call so that any write to slot 5 shows up as a difference.
    const struct_data_buffer saved = data_device5;
    const struct_cfg_window saved_window = dev5_cfg_time_step;
    // Block 18 on index 10 evaluates slot 5's first window, on the working state only...
    const algorithmTarget outside = get_algorithm_result(block_of(x, y, 17).data(), 10);
    EXPECT_EQ(outside.sqdValid, 1);
    EXPECT_EQ(std::memcmp(&saved, &data_device5, sizeof saved), 0);
    EXPECT_EQ(dev5_cfg_time_step.len2FFT, saved_window.len2FFT);
    // Still 1 because the saved slot has not completed its first window; the working copy cleared
    // its own flag when block 18 did.
    EXPECT_EQ(dev5_cfg_time_step.initial_flag, 1);
    // ...so slot 5 itself gives the same result for the same block next.
    EXPECT_TRUE(same(get_algorithm_result(block_of(x, y, 17).data(), 5), outside));
}

}  // namespace
