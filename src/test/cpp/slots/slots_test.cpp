// Device slots: the name table, the model test and the slot exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "slots/slots_internal.h"

namespace {

// Frees every busy slot (each call frees the first slot of that name).
void reset_names() {
    // Two slots can hold the same name, and a call made for the later one then frees the earlier
    // one first, so the scan is repeated. The mode check skips free slots, whose "temp" name
    // delete_device would also find.
    for (int pass = 0; pass < 10; ++pass)
        for (int i = 0; i < 10; ++i)
            if (device_meet_mode[i]) delete_device(device_name[i]);
    // A failed ASSERT returns from this helper alone, and it compiles here because the function
    // returns void.
    ASSERT_EQ(device_meet_busy, 0);
}

class NameTable : public ::testing::Test {
  protected:
    // The table is global and outlives a test, so it is emptied on both sides: before, against
    // names bound elsewhere, and after, for the tests that follow.
    void SetUp() override { reset_names(); }
    void TearDown() override { reset_names(); }
};

TEST(SlotsAtLoad, PlaceholdersAndZeros) {
    // These names exist only until a slot is first freed, since delete_device writes "temp" over
    // them; this test therefore needs a table nobody has used yet.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::string(device_name[i]), "dev" + std::to_string(i + 1));
    EXPECT_EQ(device_meet_busy, 0);
    EXPECT_EQ(cfg_time_step.fft_wind, 0);
    EXPECT_EQ(dev3_cfg.sqd_flag[0], 0);
    // Runs first: the placeholders are still in place.
    EXPECT_EQ(delete_device("dev4"), 3) << "a placeholder finds its free slot";
    // Deleting a slot that was already free must not take the busy count below zero.
    EXPECT_EQ(device_meet_busy, 0);
    EXPECT_STREQ(device_name[3], "temp");
    EXPECT_EQ(delete_device("temp"), 3);
}

TEST_F(NameTable, TenNamesFillTheTableAndAnEleventhIsRefused) {
    // Free slots are handed out from the lowest index up, so the returned slot equals the loop
    // counter.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(add_device(("name" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(device_meet_busy, 10);
    EXPECT_EQ(add_device("eleventh"), -1);
    // Slot 3 already holds this name, but fullness decides before any match is considered.
    EXPECT_EQ(add_device("name3"), -1) << "a full table refuses even a bound name";
}

TEST_F(NameTable, RebindingAndDoubleBinding) {
    EXPECT_EQ(add_device("A"), 0);
    // Binding a name again returns its existing slot and leaves the busy count at 1, as long as no
    // free slot comes earlier.
    EXPECT_EQ(add_device("A"), 0);
    EXPECT_EQ(device_meet_busy, 1);
    EXPECT_EQ(add_device("B"), 1);
    EXPECT_EQ(delete_device("A"), 0);
    EXPECT_STREQ(device_name[0], "temp");
    EXPECT_EQ(add_device("B"), 0) << "a free earlier slot wins over B's own slot";
    // B now occupies slots 0 and 1, and both count as busy.
    EXPECT_EQ(device_meet_busy, 2);
    // Deletion takes the lowest match, so slot 1 stays bound until a second call.
    EXPECT_EQ(delete_device("B"), 0);
    EXPECT_EQ(device_meet_mode[1], 1);
    EXPECT_EQ(delete_device("B"), 1);
    EXPECT_EQ(device_meet_busy, 0);
}

TEST_F(NameTable, DeletingUnknownAndPlaceholderNames) {
    EXPECT_EQ(delete_device("never added"), -1);
    EXPECT_EQ(add_device(nullptr), -1);
    EXPECT_EQ(delete_device(nullptr), -1);
}

TEST_F(NameTable, TheTableKeepsItsOwnCopy) {
    char name[] = "AA:BB:CC";
    ASSERT_EQ(add_device(name), 0);
    // Changing the caller's buffer after the call tells a copied name from a stored pointer.
    name[0] = 'Z';
    EXPECT_STREQ(device_name[0], "AA:BB:CC");
}

TEST(PrefixTest, Cases) {
    struct Case {
        const char *s1, *s2;
        int expected;
    };
    // The result has three values: 1 when s1 starts with s2, 0 when s1 is long enough but differs,
    // and -1 when no comparison is made, for a null argument, an empty prefix or an s1 shorter
    // than s2. "dev1" has 4 characters against 9, so it gives -1 although its first letter already
    // differs.
    const std::vector<Case> cases = {
        {"Tarn-EEGM", "Tarn-EEGM", 1},
        {"Tarn-EEGM-1234", "Tarn-EEGM", 1},
        {"Tarn-EEGX", "Tarn-EEGM", 0},
        {"xarn-EEGM", "Tarn-EEGM", 0},
        {"Tarn-EEG", "Tarn-EEGM", -1},
        {"dev1", "Tarn-EEGM", -1},
        {"abc", "", -1},
        {nullptr, "a", -1},
        {"a", nullptr, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_begin_with(c.s1, c.s2), c.expected)
            << (c.s1 ? c.s1 : "(null)") << " / " << (c.s2 ? c.s2 : "(null)");
}

TEST_F(NameTable, ModelTestByIndex) {
    ASSERT_EQ(add_device("Tarn-EEGM-77"), 0);
    ASSERT_EQ(add_device("Tarn-EEGX-77"), 1);
    EXPECT_EQ(is_eeg_m_device(0), 1);
    EXPECT_EQ(is_eeg_m_device(1), 0);
    EXPECT_EQ(is_eeg_m_device(2), -1);  // placeholder "dev3"
    // Valid indices are 0 to 9, so 10 is the first one past the end.
    for (int outside : {-5, -1, 10, 15, 1 << 30}) EXPECT_EQ(is_eeg_m_device(outside), -1);
}

TEST(InitAll, SetsBookkeepingAndKeepsEverythingElse) {
    dev4_cfg.power_relative[2][1] = 42.0;
    dev4_cfg.poor_delay = 7;
    data_device4.data_raw[1][17] = 3.5;
    data_device4.filt1_zf[8][3] = -1.25;
    // Unlike the four values above, this one is bookkeeping: initAll must bring it back to 0,
    // which the loop below checks for all slots.
    dev4_cfg_time_step.len2FFT = 99;
    initAll();
    for (int i = 0; i < 10; ++i) {
        struct_cfg *c = alg::slot_cfg_of(i);
        struct_cfg_window *w = alg::slot_window_of(i);
        EXPECT_EQ(c->sqd_flag[0], 1);
        EXPECT_EQ(c->sqd_flag[1], 1);
        EXPECT_EQ(c->valid_flag, 0);
        EXPECT_EQ(w->fft_wind, 512);
        EXPECT_EQ(w->fft_step, 125);
        EXPECT_EQ(w->len2FFT, 0);
        EXPECT_EQ(w->nfft, 512);
        EXPECT_EQ(w->initial_flag, 1);
    }
    // The working window record is initialized too, not just the ten slot records.
    EXPECT_EQ(cfg_time_step.fft_wind, 512);
    EXPECT_EQ(dev4_cfg.power_relative[2][1], 42.0);
    EXPECT_EQ(dev4_cfg.poor_delay, 7);
    EXPECT_EQ(data_device4.data_raw[1][17], 3.5);
    EXPECT_EQ(data_device4.filt1_zf[8][3], -1.25);
}

// Fills a slot's records with a pattern that depends on the slot.
void fill_slot(int i) {
    struct_cfg *c = alg::slot_cfg_of(i);
    struct_cfg_window *w = alg::slot_window_of(i);
    struct_data_buffer *b = alg::slot_buffer_of(i);
    // The numbers differ by slot and by field, so data from the wrong slot or array is noticed.
    // Slot 2 gets a poor_delay of 102 and a len2FFT of 12, slot 7 gets 107 and 17. The fractions
    // are multiples of a quarter, exact in binary, so they can be compared for equality.
    c->valid_flag = i;
    c->power_absolute[9][1] = i * 1.5;
    c->poor_delay = 100 + i;
    w->len2FFT = 10 + i;
    w->initial_flag = i % 2;
    b->filt1_zf[3][2] = -i;
    b->filt2_zf[1][3] = i * 0.25;
    b->data_raw[0][540] = i + 0.5;
    b->data_filt1[1][0] = i + 0.75;
    b->data_filt2[1][270] = i - 0.5;
}

TEST(Exchange, GetLoadsTheSlotAndSaveStoresIt) {
    initAll();
    // Index 2 reaches the dev2 records loaded below, although the name table's placeholder at
    // index 2 is "dev3".
    fill_slot(2);
    fill_slot(7);
    struct_data_buffer *b2 = alg::slot_buffer_of(2);
    global_get(&cfg, &cfg_time_step, &dev2_cfg, &dev2_cfg_time_step, &data_device2);
    EXPECT_EQ(0, std::memcmp(&cfg, &dev2_cfg, sizeof cfg));
    EXPECT_EQ(cfg_time_step.len2FFT, 12);
    EXPECT_EQ(0, std::memcmp(filt1_zf, b2->filt1_zf, sizeof filt1_zf));
    EXPECT_EQ(0, std::memcmp(g_data_filt2, b2->data_filt2, sizeof g_data_filt2));

    // Work on the state, save it, load another slot, load the first again.
    g_data_raw[1][5] = 77.0;
    cfg.poor_signal_flag = 1;
    global_save(&cfg, &cfg_time_step, &dev2_cfg, &dev2_cfg_time_step, &data_device2);
    // Loading slot 7 overwrites the working state, so the 77.0 and the flag seen after the last
    // load can have come only from what was saved in slot 2.
    global_get(&cfg, &cfg_time_step, &dev7_cfg, &dev7_cfg_time_step, &data_device7);
    EXPECT_EQ(cfg.poor_delay, 107);
    EXPECT_EQ(g_data_raw[1][5], data_device7.data_raw[1][5]);
    // fill_slot wrote 7 + 0.5 here, which shows that the samples come from slot 7 and not from
    // slot 2, where the value is 2.5.
    EXPECT_EQ(g_data_raw[0][540], 7.5);
    global_get(&cfg, &cfg_time_step, &dev2_cfg, &dev2_cfg_time_step, &data_device2);
    EXPECT_EQ(g_data_raw[1][5], 77.0);
    EXPECT_EQ(cfg.poor_signal_flag, 1);
}

TEST(Exchange, WindowConstantsAreNotCopied) {
    initAll();
    // The slot's constants are made to differ from the working 512, so a load that copied them
    // would show up as 1 and 2.
    dev5_cfg_time_step.fft_wind = 1;
    dev5_cfg_time_step.nfft = 2;
    global_get(&cfg, &cfg_time_step, &dev5_cfg, &dev5_cfg_time_step, &data_device5);
    EXPECT_EQ(cfg_time_step.fft_wind, 512);
    EXPECT_EQ(cfg_time_step.nfft, 512);
    // Puts slot 5's window constants back, because the records are global and keep the altered
    // values after the test.
    initAll();
}

}  // namespace
