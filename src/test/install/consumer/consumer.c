/* A native caller of the installed library: calls one function of each family through the
 * public header and checks the result against values worked out by hand. Exits 1 on the
 * first difference. */
#include <alglibrary/alg_algorithm.h>

#include <stdio.h>
#include <stdlib.h>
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

/* The median of an odd count is its middle value. */
static void check_reports(void) {
    const double data[3] = {5.0, 1.0, 3.0};
    expect_double("median", median(data, 3), 3.0);
}

/* A baseline of 120 values 2.0 (mean 2, deviation 0, so both band limits are 2) and one
 * missing value (1000): every present value lies at or below the lower limit (index 100),
 * the smoothing keeps 2.0, the missing position gets the band middle 2.0. The four arrays
 * are the caller's to free. */
static void check_tbr(void) {
    enum { kLen = 121 };
    double curve[kLen];
    for (int i = 0; i < kLen; i++) curve[i] = 2.0;
    curve[kLen - 1] = 1000.0;
    struct_result r = calculate_tbr(curve, kLen);
    expect_double("baseHigh", r.baseHigh, 2.0);
    expect_double("baseLow", r.baseLow, 2.0);
    expect_int("index", r.index, 100);
    expect_int("tbrhasnull", r.tbrhasnull, 1);
    expect_int("nulllength", r.nulllength, 1);
    if (r.newtbrs == NULL || r.indexs == NULL) {
        expect_int("calculate_tbr arrays present", 0, 1);
    } else {
        expect_double("newtbrs[0]", r.newtbrs[0], 2.0);
        expect_double("newtbrs[missing]", r.newtbrs[kLen - 1], 2.0);
        expect_int("indexs[0]", r.indexs[0], 1);
        expect_int("indexs[missing]", r.indexs[kLen - 1], 0);
    }
    free(r.newtbrs);
    free(r.indexs);
    free(r.birds);
    free(r.didis);
}

/* A channel is fully coherent with itself: every band's mean coherence is 1 up to rounding.
 * Both channels are the same 512 values (offset len 0), a fixed pseudo-random sequence. */
static void check_coherence(void) {
    double samples[512];
    unsigned long state = 12345u;
    for (int i = 0; i < 512; i++) {
        state = (state * 1103515245u + 12345u) % 2147483648u;
        samples[i] = (double)(state % 2001u) - 1000.0;
    }
    energyCoherence c = get_alg_coherence(samples, 0);
    const double bands[5] = {c.delta, c.theta, c.alpha, c.beta, c.gamma};
    for (int b = 0; b < 5; b++) {
        if (!(bands[b] > 1.0 - 1e-9 && bands[b] < 1.0 + 1e-9)) {
            fprintf(stderr, "consumer: coherence of band %d is %.17g, expected 1\n", b, bands[b]);
            failures++;
        }
    }
}

/* After one block of a new recording the clock reads 16 samples and no sleep point exists. */
static void check_sleep(void) {
    static const double block[2][16];
    reset_sleep();
    expect_int("sleep_detect", sleep_detect(block), 0);
    expect_int("g_time_index", g_time_index, 16);
}

int main(void) {
    check_slots();
    check_realtime();
    check_frames();
    check_reports();
    check_tbr();
    check_coherence();
    check_sleep();
    if (failures == 0) printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
