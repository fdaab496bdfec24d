/* A native caller of the installed library: calls one function of each family through the
 * public header and checks the result against values worked out by hand. Exits 1 on the
 * first difference. */
#include <alglibrary/alg_algorithm.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect_int(const char *what, long long got, long long want) {
    if (got != want) {
        fprintf(stderr, "consumer: %s is %lld, expected %lld\n", what, got, want);
        failures++;
    }
}

static void expect_double(const char *what, double got, double want) {
    if (memcmp(&got, &want, sizeof got) != 0) {
        fprintf(stderr, "consumer: %s is %.17g, expected %.17g\n", what, got, want);
        failures++;
    }
}

/* The name table starts with every slot free; a second delete of the same name finds none. */
static void check_slots(void) {
    expect_int("add_device", add_device("Tarn-EEGM-consumer"), 0);
    expect_int("delete_device", delete_device("Tarn-EEGM-consumer"), 0);
    expect_int("delete_device again", delete_device("Tarn-EEGM-consumer"), -1);
}

/* Mean and sample standard deviation of 1, 2, 3: 2 and sqrt(2 / 2) = 1, both exact. */
static void check_realtime(void) {
    const double data[3] = {1.0, 2.0, 3.0};
    double result[2] = {0.0, 0.0};
    cal_std(data, 3, result);
    expect_double("cal_std mean", result[0], 2.0);
    expect_double("cal_std deviation", result[1], 1.0);
}

/* Main layout, frame index 7, one group (length byte 8 * 1 + 3 = 0x0B) with status 0x40 (FP7
 * lead-off), FP7 raw 0x000001 (+1 count) and FP8 raw 0xFFFFFF (-1 count). */
static void check_frames(void) {
    const double uv_per_count = 0.02404054005940755;
    get_eeg_info_t frame = Split_data_frame("070B4000000001FFFFFF00");
    expect_int("frame_dect_ok", frame.frame_dect_ok, 1);
    expect_int("frame_index", frame.frame_index, 7);
    expect_int("group_count", (long long)frame.group_count, 1);
    expect_double("FP7 sample", frame.FP7_eeg_data[0], uv_per_count);
    expect_double("FP8 sample", frame.FP8_eeg_data[0], -uv_per_count);
    expect_int("FP7 lead-off", frame.FP7_leadoff_flag[0], 1);
    expect_int("FP8 lead-off", frame.FP8_leadoff_flag[0], 0);
}

int main(void) {
    check_slots();
    check_realtime();
    check_frames();
    if (failures == 0) printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
