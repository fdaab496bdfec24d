/*
 * alglibrary: native signal processing for the two-channel (FP7, FP8) forehead
 * EEG headband, 250 samples per second.
 *
 * Every shared record and every exported native function and state record of
 * the library, with C linkage. This header compiles as C99/C11 and as C++ and
 * includes only standard headers.
 *
 * Layout conventions: a two-channel block or window is double[2][N] (row 0 FP7,
 * element 0 the oldest sample); band arrays are double[10][2] (row band,
 * column channel).
 *
 * Threads: all state is process-wide static storage, and these functions take
 * no lock. A C caller makes one call at a time (or serialises its calls
 * itself); reading the exported state records while another thread calls in
 * is a race. The Java entries of NativeLib serialise their own calls.
 */
#ifndef ALG_ALGORITHM_H
#define ALG_ALGORITHM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ALG_API
#else
#define ALG_API __attribute__((visibility("default")))
#endif

/* In C++ every function of the library is noexcept: nothing thrown inside can
 * unwind into a C or Java caller (it ends the process at the boundary). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ALG_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define ALG_NOEXCEPT throw()
#else
#define ALG_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================== */
/* Device slots and working state                                             */
/* ========================================================================== */

/* A function that reads or writes state records of the library which its
 * arguments do not name says so in a "Globals:" line. */

#define ALG_SLOTS 10
#define ALG_CHANNELS 2
#define ALG_BLOCK 29
#define ALG_WINDOW 512
#define ALG_STEP 125
#define ALG_BUFFER 541
#define ALG_BANDS 10

/* Analysis state of one slot (and of the working state). */
typedef struct struct_cfg {
    int valid_flag;     /* 1: this block completed a window with good signal on both channels */
    int sqd_valid_flag; /* 1: this block completed a window whose quality was evaluated */
    int sqd_flag[ALG_CHANNELS]; /* quality code per channel (0 good; 1..5; 11/12 numeric faults) */
    /* percent, [band][channel], of the last good window */
    double power_relative[ALG_BANDS][ALG_CHANNELS];
    double power_absolute[ALG_BANDS][ALG_CHANNELS];
    int poor_signal_flag;
    int poor_delay;
} struct_cfg;

/* Window bookkeeping. */
typedef struct struct_cfg_window {
    int fft_wind;     /* samples before the first window: 512 */
    int fft_step;     /* samples between windows: 125 */
    int len2FFT;      /* samples received beyond the last completed window */
    int nfft;         /* transform length of the band spectrum: 512 */
    int initial_flag; /* 1 until the first window has been completed */
} struct_cfg_window;

/* A slot's copy of the filter states and sample buffers. */
typedef struct struct_data_buffer {
    double filt1_zf[9][4];
    double filt2_zf[2][4];
    double data_raw[ALG_CHANNELS][ALG_BUFFER];
    double data_filt1[ALG_CHANNELS][ALG_BUFFER];
    double data_filt2[ALG_CHANNELS][ALG_BUFFER];
} struct_data_buffer;

/* Working state: what the pipeline reads and writes. */
extern ALG_API struct_cfg cfg;
extern ALG_API struct_cfg_window cfg_time_step;
extern ALG_API double filt1_zf[9][4];
extern ALG_API double filt2_zf[2][4];
extern ALG_API double g_data_raw[ALG_CHANNELS][ALG_BUFFER];
extern ALG_API double g_data_filt1[ALG_CHANNELS][ALG_BUFFER];
extern ALG_API double g_data_filt2[ALG_CHANNELS][ALG_BUFFER];

/* Slot states. */
extern ALG_API struct_cfg dev0_cfg, dev1_cfg, dev2_cfg, dev3_cfg, dev4_cfg, dev5_cfg, dev6_cfg,
    dev7_cfg, dev8_cfg, dev9_cfg;
extern ALG_API struct_cfg_window dev0_cfg_time_step, dev1_cfg_time_step, dev2_cfg_time_step,
    dev3_cfg_time_step, dev4_cfg_time_step, dev5_cfg_time_step, dev6_cfg_time_step,
    dev7_cfg_time_step, dev8_cfg_time_step, dev9_cfg_time_step;
extern ALG_API struct_data_buffer data_device0, data_device1, data_device2, data_device3,
    data_device4, data_device5, data_device6, data_device7, data_device8, data_device9;

/* Name table: the name bound to each slot ("dev1".."dev10" at load, "temp" once
 * freed), busy flags, and the number of busy slots. Read-only for callers.
 * add_device and delete_device free and replace names that is_eeg_m_device
 * (and so get_algorithm_result) reads: C callers never let these calls overlap. */
extern ALG_API char *device_name[ALG_SLOTS];
extern ALG_API int device_meet_mode[ALG_SLOTS];
extern ALG_API int device_meet_busy;

/* Start values of one record pair: quality codes 1 (no signal), no window
 * completed, the bookkeeping of a first 512-sample window. */
ALG_API void arg_initial(struct_cfg *cfg, struct_cfg_window *cfg_time_step) ALG_NOEXCEPT;
/* arg_initial on the working state and on every slot.
 * Globals: writes cfg, cfg_time_step, dev0_cfg..dev9_cfg and
 * dev0_cfg_time_step..dev9_cfg_time_step. */
ALG_API void initAll(void) ALG_NOEXCEPT;
/* Slot 0..9, or -1 when all ten are busy. A null serial, or a refused copy of
 * the name, returns -1 and changes nothing.
 * Globals: reads and writes the name table. */
ALG_API int add_device(const char *serial) ALG_NOEXCEPT;
/* Slot freed, or -1 when no slot has that name (or serial is null).
 * Globals: reads and writes the name table. */
ALG_API int delete_device(const char *serial) ALG_NOEXCEPT;
ALG_API int is_begin_with(const char *str1, const char *str2) ALG_NOEXCEPT;
/* 1 for an EEG-M name; an index outside 0..9 reads nothing and returns -1.
 * Globals: reads device_name. */
ALG_API int is_eeg_m_device(int index) ALG_NOEXCEPT;
/* Loads a slot: *dev_cfg into *cfg, len2FFT and initial_flag of
 * *dev_cfg_time_step into *cfg_time_step, and data_device's filter states and
 * buffers into the working state's.
 * Globals: writes filt1_zf, filt2_zf, g_data_raw, g_data_filt1, g_data_filt2. */
ALG_API void global_get(struct_cfg *cfg, struct_cfg_window *cfg_time_step, struct_cfg *dev_cfg,
                        struct_cfg_window *dev_cfg_time_step,
                        struct_data_buffer *data_device) ALG_NOEXCEPT;
/* Saves a slot: the reverse of global_get, the same fields.
 * Globals: reads filt1_zf, filt2_zf, g_data_raw, g_data_filt1, g_data_filt2. */
ALG_API void global_save(struct_cfg *cfg, struct_cfg_window *cfg_time_step, struct_cfg *dev_cfg,
                         struct_cfg_window *dev_cfg_time_step,
                         struct_data_buffer *data_device) ALG_NOEXCEPT;

/* ========================================================================== */
/* Real-time analysis: filters, transform, bands, quality, pipeline, indices  */
/* ========================================================================== */

/* The largest sample magnitude that get_algorithm_result and sleep_detect
 * carry: for any stream of samples with |x| <= ALG_MAX_SAMPLE, however long,
 * every filter state, square and sum of both stays finite (a precondition of
 * the C functions; the Java entries refuse samples beyond it).
 *
 * Why 1e60, for a bound B on |x|. The filters are stable, so each signal inside
 * them (every section's output, which is also its state) is at most the l1
 * norm of its impulse response times B: 4.3 B at most (filter 1 4.22 B,
 * filter 2 after it 3.58 B, the sleep filters 2.31 B), and each product in a
 * section at most 2.4 B; every filter value stays below 10 B. A 512-point
 * transform of a window (Hamming, times 1.586) then has parts below 1e4 B and
 * squared moduli below 2e8 B^2; densities, band sums, relative powers (x100),
 * deviations and RMS stay below 1e10 B^2. The highest power is the sleep
 * detector's deviation of its 180 band means (each below 1e10 B^2):
 * 180 (2e10 B^2)^2 < 1e23 B^4, finite for B < 3e71. B = 1e60 leaves that sum
 * below 1e263. Measured: band powers overflow from about 1e153, the sleep
 * detector's deviation from about 3e79, filter 1's state (for good) from
 * about 1.6e308. */
#define ALG_MAX_SAMPLE 1e60

/* One channel's 29-sample block through `section` biquads (direct form I).
 * Y: section+1 rows of 31; zf: section+1 rows of 2 (older, newer). */
ALG_API void sosfilt(const double (*sos)[6], const double *indata, double (*Y)[ALG_BLOCK + 2],
                     const double (*zf)[2], int section) ALG_NOEXCEPT;

/* Radix-2 transform of n = 2^k points; pr receives the moduli, fr/fi the
 * transform, pi the twiddle imaginary parts. k < 1 or n != 2^k: does nothing. */
ALG_API void kfft(double *pr, double *pi, int n, int k, double *fr, double *fi) ALG_NOEXCEPT;

/* Mean and sample standard deviation of len values into result[0], result[1].
 * len <= 0 reads nothing (both sums are 0). */
ALG_API void cal_std(const double *data, int len, double *result) ALG_NOEXCEPT;

/* ---- filters ---- */

/* Filter 1: low-pass 65 Hz, high-pass 2 Hz, band-stop 49-51 Hz (rows b0 b1 b2 a0 a1 a2). */
extern ALG_API const double filt1_sos[8][6];
/* Filter 2: high-pass 22 Hz, applied after filter 1. */
extern ALG_API const double filt2_sos[6];

/* Both channels of a block through one filter, carrying its state from block
 * to block: pre_flag 2 runs filter 2 on filt2_zf, any other value filter 1 on
 * filt1_zf.
 * Globals: reads and writes filt1_zf or filt2_zf. */
ALG_API void alg_preprocess(const double (*indata)[ALG_BLOCK], double (*outdata)[ALG_BLOCK],
                            int pre_flag) ALG_NOEXCEPT;

/* ---- transform and bands ---- */

/* Symmetric 512-point Hamming window, rounded to six decimals. Never written. */
extern ALG_API double window[ALG_WINDOW];
/* Lower and upper edge in hertz of each of the ten bands. */
extern ALG_API const int band_range[ALG_BANDS][2];

/* Hamming-windowed (times 1.586) 512-point moduli of both channels.
 * Globals: reads window. */
ALG_API void alg_fft(const double (*data_fft)[ALG_WINDOW],
                     double (*feat_fft)[ALG_WINDOW]) ALG_NOEXCEPT;
/* One-based first and last bin of each band for cfg_time_step.nfft.
 * Globals: reads cfg_time_step.nfft. */
ALG_API void cfg_pxx_range(int (*band_index)[2]) ALG_NOEXCEPT;
/* Band powers of a density per bin: absolute (bin width times bin sum) and
 * relative (percent of bands 0, 1, 2, 6, 8), and their log-density forms.
 * Bins outside 1..512 (an nfft other than 512) are left out of the sums.
 * Globals: reads cfg_time_step.nfft (the bin width and, through cfg_pxx_range,
 * the bands' bins). */
ALG_API void alg_spectrum(const double (*feat_fft)[ALG_WINDOW],
                          double (*power_absolute_out)[ALG_CHANNELS],
                          double (*power_relative)[ALG_CHANNELS],
                          double (*psd_absolute)[ALG_CHANNELS],
                          double (*psd_relative)[ALG_CHANNELS]) ALG_NOEXCEPT;

/* ---- signal quality ---- */

/* Position 0..2 of the largest of three values; ties and NaN keep the lower. */
ALG_API int max3(const double *vec3) ALG_NOEXCEPT;
/* Squared amplitude per bin of the mean-free 512-point transform, and each
 * interference index moved to its largest neighbour. len other than 512:
 * nothing done; an index outside 1..510 is not moved. */
ALG_API void sqd_fft(const double *data_sqd, int len, int *index_25hz, int *index_50hz,
                     double *fft_data) ALG_NOEXCEPT;
/* Quality code of one channel's 512 raw samples: 0 good, 1 no signal, 2 25 Hz,
 * 3 50 Hz interference, 4 jump, 5 flat stretch. is_eeg_m 1 selects the EEG-M
 * model. len other than 512: 1, nothing read. */
ALG_API int eeg_detect(const double *data_sqd, int len, int is_eeg_m) ALG_NOEXCEPT;
/* Poor-signal test with its hold, on the newest block of g_data_filt1.
 * Globals: reads g_data_filt1; reads and writes cfg.poor_signal_flag and
 * cfg.poor_delay. */
ALG_API void poor_signal_detect(void) ALG_NOEXCEPT;

/* ---- pipeline ---- */

/* One block of the working state: buffers, filters, poor-signal test, window
 * bookkeeping; at a window, the quality codes and, for a good window, band
 * powers and correlation into the outputs (untouched otherwise). Until init has
 * set the bookkeeping (fft_wind 0) no window is evaluated. len other than 29:
 * nothing done.
 * Globals: the working state: appends to g_data_raw, g_data_filt1 and
 * g_data_filt2, runs the filters on filt1_zf and filt2_zf, advances
 * cfg_time_step, writes cfg (valid_flag, sqd_valid_flag, sqd_flag and, through
 * poor_signal_detect, poor_signal_flag and poor_delay); reads window. */
ALG_API void EEG_process(const double (*indata)[ALG_BLOCK], int len,
                         double (*power_relative_out)[ALG_CHANNELS],
                         double (*power_absolute_out)[ALG_CHANNELS], double *feat_corr,
                         int is_eeg_m) ALG_NOEXCEPT;
/* Pearson correlation of the two rows (NaN when a row is constant). */
ALG_API double cal_corr(const double (*data_corr)[ALG_WINDOW]) ALG_NOEXCEPT;
/* Mean over the two rows of each row's root mean square. */
ALG_API double cal_rms(const double (*data_corr)[ALG_WINDOW]) ALG_NOEXCEPT;

/* ---- indices and the real-time entry ---- */

/* Band energies, each the mean over the two channels (rows of band_range). */
typedef struct energyName {
    double alphaRelative; /* row 2, percent */
    double betaRelative;  /* row 6 */
    double thetaRelative; /* row 1 */
    double deltaRelative; /* row 0 */
    double gammaRelative; /* row 8 */
    double alphaAbsolute;
    double betaAbsolute;
    double thetaAbsolute;
    double deltaAbsolute;
    double gammaAbsolute;
    double acBeta;  /* relative, row 9 (13-22 Hz) */
    double hiBeta;  /* relative, row 7 (20-37 Hz) */
    double lowBeta; /* relative, row 3 (8-10 Hz) */
} energyName;

/* The result of one block. Indices and energy are zeros when sqdValid is 0. */
typedef struct algorithmTarget {
    double mindfullness;
    double focus;
    double emotion;
    double stress;
    double fatigue;
    double relax;
    energyName energy;
    int isValid;           /* cfg.valid_flag */
    int sqd[ALG_CHANNELS]; /* cfg.sqd_flag */
    int sqdValid;          /* cfg.sqd_valid_flag */
} algorithmTarget;

/* One block of 58 values (29 of channel 0, then 29 of channel 1) of slot
 * index. An index outside 0..9 loads and saves no slot: the block continues
 * the working state unsaved. Precondition: every sample finite and of
 * magnitude at most ALG_MAX_SAMPLE. A NaN or infinite sample enters the slot's
 * filter states and stays there: every later window of that slot has NaN band
 * powers, indices and energies (initAll and rebinding do not clear them).
 * Globals: loads slot index into the working state (global_get), runs
 * EEG_process on it, writes cfg.power_relative and cfg.power_absolute (and a
 * numeric fault's code into cfg.sqd_flag), and saves it back (global_save);
 * reads device_name (is_eeg_m_device). */
ALG_API algorithmTarget get_algorithm_result(const double *data_raw, int index) ALG_NOEXCEPT;

/* ========================================================================== */
/* Frame decoding                                                             */
/* ========================================================================== */

/* One decoded frame. Frame text: two hexadecimal characters per byte, high
 * nibble first; byte 0 the frame index, byte 1 the length L (8 or 6 bytes per
 * group, plus 3), then the groups. A group with status byte 0x80 carries the
 * time counter; any other status a sample of each channel, its bit 6 the FP7
 * and bit 5 the FP8 lead-off flag. Fields not set by the frame are zero. */
typedef struct get_eeg_info_t {
    uint32_t frame_dect_ok;  /* 1: the length byte agreed with the text length */
    int32_t frame_index;     /* byte 0, also for a rejected frame */
    uint64_t group_count;    /* sample groups decoded (groups minus time markers) */
    double FP7_eeg_data[50]; /* elements 0 .. group_count-1 valid */
    int32_t FP7_leadoff_flag[50];
    double FP8_eeg_data[50];
    int32_t FP8_leadoff_flag[50];
    int32_t have_4sec_time_flag; /* 1: the frame held a time-marker group */
    int32_t time_flag_postion;   /* position of the (last) time marker among all groups */
    int64_t time_counter;        /* its counter */
} get_eeg_info_t;

/* Nibble of a hexadecimal digit; any other character gives its code minus 55, modulo 256. */
ALG_API uint8_t chartohex(char ch) ALG_NOEXCEPT;
/* Byte of two digits, (16 * high + low) modulo 256. */
ALG_API uint8_t strToInt(char chH, char chL) ALG_NOEXCEPT;
/* Microvolts per count of the main layout: 2.42 V reference, gain 12, 24-bit
 * converter, 2.42e6 / (12 * 2^23) rounded to the nearest double (a
 * function: the Python declarations keep integer macros only). */
ALG_API double alg_main_microvolts_per_count(void) ALG_NOEXCEPT;
/* Microvolts per count of the RV7345 layout: the 16-bit reading times the
 * numerator in integers, then divided by the denominator (a power of two). */
#define ALG_RV7345_UV_NUMERATOR 3600
#define ALG_RV7345_UV_DENOMINATOR 4096

/* Main layout: 8-byte groups, samples 24-bit two's complement, times
 * alg_main_microvolts_per_count(); counter 48-bit, least significant byte first.
 * Reads nothing past the terminating zero; a text under 2 characters (or null)
 * gives the all-zero record, under 6 a rejected one. */
ALG_API get_eeg_info_t Split_data_frame(const char *str) ALG_NOEXCEPT;
/* RV7345 layout: 6-byte groups, samples 16-bit unsigned, times
 * ALG_RV7345_UV_NUMERATOR / ALG_RV7345_UV_DENOMINATOR; counter 32-bit.
 * Short and null texts as for Split_data_frame. */
ALG_API get_eeg_info_t Split_RV7345_data_frame(const char *str) ALG_NOEXCEPT;

/* ========================================================================== */
/* Recording reports                                                          */
/* ========================================================================== */

/* ---- robust statistics ---- */

/* Median of len values (input unchanged). len <= 0: NaN, nothing read. */
ALG_API double median(const double *indata, int len) ALG_NOEXCEPT;
/* Replaces values more than three scaled median absolute deviations from the
 * median by the median; returns that median. len <= 0: NaN, nothing changed;
 * a refused allocation: nothing replaced. */
ALG_API double outlier_pro(double *indata, int len) ALG_NOEXCEPT;
/* Sorts in place, largest first. len < 2: nothing. */
ALG_API void rader_sort(double *indata, int len) ALG_NOEXCEPT;
/* Arithmetic mean. len <= 0 reads nothing: 0 / len (NaN for 0). */
ALG_API double cal_mean(const double *indata, int len) ALG_NOEXCEPT;
/* Sample standard deviation, as cal_std's result[1]. len <= 0 reads nothing. */
ALG_API double rader_cal_std(const double *data, int len) ALG_NOEXCEPT;

/* ---- focus score curve ---- */

typedef struct focusStruct {
    double mean; /* mean of the final score curve */
    double max;  /* its largest value, never below 0 */
    int rank;    /* 0..99 population rank, type 0 only (0 otherwise) */
} focusStruct;

/* Ascending population model of median theta/beta ratios. */
extern ALG_API const double user_model[100];

/* The types of focus_score_calculate's curves. */
#define ALG_SCORE_ATTENTION 0 /* the attention curve and the population rank */
#define ALG_SCORE_STRESS 2
#define ALG_SCORE_FATIGUE 3
#define ALG_SCORE_COPY 4 /* the input itself, cleaned and smoothed */

/* Score curve of len values from feat into score; type ALG_SCORE_ATTENTION (0)
 * attention (also the rank), ALG_SCORE_STRESS (2) stress, ALG_SCORE_FATIGUE (3)
 * fatigue, ALG_SCORE_COPY (4) copy. Another type leaves score with the
 * caller's values before the clean-up. len <= 0: nothing read or written but
 * *mean = 0 / len, *max = 0, (type 0) *rank = 0. A refused allocation: the
 * curve without the outlier clean-up, or rank 0 (the median's copy). */
ALG_API focusStruct focus_score_calculate(const double *feat, int len, double *score, double *mean,
                                          double *max, int *rank, int type) ALG_NOEXCEPT;
ALG_API void map100_attention(const double *indata, int len, double *outdata) ALG_NOEXCEPT;
ALG_API void map100_stress(const double *indata, int len, double *outdata) ALG_NOEXCEPT;
ALG_API void map100_fatig(const double *indata, int len, double *outdata) ALG_NOEXCEPT;
/* Five-point moving average in place; len <= 4: nothing. */
ALG_API void index_smooth(double *indata, int len) ALG_NOEXCEPT;
/* len <= 0 reads nothing: *mean = 0 / len, *max = 0. */
ALG_API void index_report(const double *score, int len, double *mean, double *max) ALG_NOEXCEPT;
/* Model entries above data (0..99); NaN gives 0. */
ALG_API int user_rank(double data) ALG_NOEXCEPT;

/* ---- single-value index mapping ---- */

/* Integer value at `value` of the line through (x[0], y[0]) and (x[1], y[1]). */
ALG_API int getEquation(const double *x, const double *y, double value) ALG_NOEXCEPT;
ALG_API int mapStress(double stress) ALG_NOEXCEPT;
ALG_API int mapFocus(double focus) ALG_NOEXCEPT;
ALG_API int mapFatig(double fatig) ALG_NOEXCEPT;

/* ---- smoothing and quantization ---- */

/* Cleans array of outliers in place, low-passes it into output and advances
 * it by 25 samples. length < 27: output is the filtered curve without the
 * advance; length <= 0: nothing. A refused allocation: no clean-up. */
ALG_API void smooth_array(double *array, int length, double *output) ALG_NOEXCEPT;
/* Recursive filter of order ord from rest: x[0..np] in, y[0..np] out.
 * np < 0 or ord < 0: nothing written. */
ALG_API void filter(int ord, const double *a, const double *b, int np, const double *x,
                    double *y) ALG_NOEXCEPT;
/* Five-point moving average of indata in place, copied to output. len <= 0: nothing. */
ALG_API void smooth_pro(double *indata, int len, double *output) ALG_NOEXCEPT;
/* Maps baseLow to 40 and baseHigh to 60, clipped to 0..100. length <= 0: nothing. */
ALG_API void quantization_algorithm(const double *array, int length, double baseHigh,
                                    double baseLow, double *output) ALG_NOEXCEPT;

/* ---- polynomial fit ---- */

/* Least-squares fit of order poly_n to n points; a receives poly_n + 1
 * coefficients, constant first. poly_n < 0: nothing; n <= 0 or a refused
 * allocation: NaN coefficients. */
ALG_API void polyfit(int n, const double *x, const double *y, int poly_n, double *a) ALG_NOEXCEPT;
/* Solves the n x n system A x = b (A row after row; A and b are changed). n <= 0: nothing. */
ALG_API void gauss_solve(int n, double *A, double *x, double *b) ALG_NOEXCEPT;

/* ---- radar map ---- */

/* The shortest curve rader_map scores: its baseline is the 120 values from
 * index 59. */
#define ALG_RADAR_MIN_LEN 179

/* Five 0..100 scores (stability, duration, trend, best, mean) of a curve of
 * len >= ALG_RADAR_MIN_LEN values, cleaned of outliers in place. Shorter:
 * raders all 0, dat unchanged; a refused allocation: raders all 0. */
ALG_API void rader_map(double *dat, int len, int *raders) ALG_NOEXCEPT;

/* ---- mindfulness score ---- */

typedef struct mindfulnessScore {
    int stability;
    double potential;
    double percent;
    int score;
} mindfulnessScore;

/* All read length values; length <= 0 reads nothing (quotients by 0 give NaN). */
ALG_API double getMean(const double *array, int length) ALG_NOEXCEPT;
ALG_API double getMax(const double *array, int length) ALG_NOEXCEPT;
ALG_API double getPotential(const double *array, int length) ALG_NOEXCEPT;
ALG_API double getPercent(const double *array, int length) ALG_NOEXCEPT;
ALG_API int getScore(const double *array, int length) ALG_NOEXCEPT;
ALG_API int getStability(const double *array, int length) ALG_NOEXCEPT;
ALG_API mindfulnessScore getMindfulnessScore(const double *array, int length) ALG_NOEXCEPT;

/* ---- theta/beta ratio curve analysis ---- */

/* Values at the start of a curve that form the ratio analysis's baseline. */
#define ALG_TBR_BASELINE 120

/* The marker of a missing value in calculate_tbr's curve (a value within 0.001
 * of it, or NaN, is missing), and in tbr_output_wave's (compared exactly). */
#define ALG_TBR_MISSING 1000.0
#define ALG_TBR_WAVE_MISSING 9.8f

/* Analysis of a curve of doubles (missing values marked ALG_TBR_MISSING)
 * against the band mean +- std of its first ALG_TBR_BASELINE values, the
 * baseline. */
typedef struct struct_result {
    int index;       /* percent of the smoothed present values at or below baseLow */
    int tbrhasnull;  /* 1: the curve had a missing value */
    double *newtbrs; /* len values: smoothed at present positions, band middle at missing ones */
    int *indexs;     /* len flags: 1 present, 0 missing */
    int nulllength;  /* missing values */
    int sections[4]; /* above baseHigh, inside the band, below baseLow, missing */
    double max;      /* largest smoothed value (-1000 when none) */
    double min;      /* smallest smoothed value (1000 when none) */
    int *birds; /* room for len: positions (in the present values) where the curve drops below */
    int bn;
    int *didis; /* room for len: positions where the curve rises above */
    int dn;
    double baseHigh; /* baseline mean + std */
    double baseLow;  /* baseline mean - std */
} struct_result;

/* The last result of calculate_tbr (all zero at load). */
extern ALG_API struct_result result;

/* Splits off missing values (|x - ALG_TBR_MISSING| <= 0.001, or NaN), smooths, counts and
 * scores the rest; also stored in result. The four arrays come from malloc and
 * belong to the caller. len < ALG_TBR_BASELINE or a refused allocation: reads
 * nothing, and returns (and stores) the all-zero record with null arrays.
 * Globals: writes result. */
ALG_API struct_result calculate_tbr(const double *indata, int len) ALG_NOEXCEPT;
/* Pulls baseline outliers (beyond 2 std) halfway to the mean, then five-point
 * moving average. Reads and writes the first ALG_TBR_BASELINE values
 * whatever indata_length: indata must hold at least max(ALG_TBR_BASELINE,
 * indata_length) values. */
ALG_API void cur_smooth(double *indata, int indata_length) ALG_NOEXCEPT;
/* Counts, crossings, extremes and band of a smoothed curve into result;
 * index_normal is not used. Reads the first ALG_TBR_BASELINE values whatever
 * indata_length (indata must hold at least max(ALG_TBR_BASELINE,
 * indata_length)); result->birds and result->didis need room for indata_length
 * entries. */
ALG_API void curve_characters(const double *indata, int indata_length, int *index_normal,
                              struct_result *result) ALG_NOEXCEPT;
/* report = [wa_score, focus_score, trend_score, stability, base_abnormal].
 * Reads the first ALG_TBR_BASELINE values whatever indata_length (indata must
 * hold at least max(ALG_TBR_BASELINE, indata_length)); a score computed from
 * NaN is 0. */
ALG_API void cal_report(const double *indata, int indata_length, int *report) ALG_NOEXCEPT;

/* Analysis of a curve of floats (missing values marked ALG_TBR_WAVE_MISSING)
 * against two caller baselines, in single precision. */
typedef struct tbr_output_t {
    int error_flag;      /* 1: this call could not allocate its arrays (all else zero, no arrays) */
    int have_null_flag;  /* 1: the curve had a missing value */
    int null_num;        /* missing values */
    int sections_num[3]; /* above up, above down and not above up, not above down (NaN here) */
    float max_tbr;       /* largest finite output value, at least -2.0 */
    float min_tbr;       /* smallest finite output value, at most 2.0 */
    float *newtbrs_point; /* newtbrs_len values: the curve with missing values filled */
    int newtbrs_len;
    int *didis_point; /* room for buf_length / 4: positions where the curve rises above up */
    int didis_len;
    int *birds_point; /* room for buf_length / 4: positions where it drops below down */
    int birds_len;
} tbr_output_t;

/* The last result of tbr_output_wave; its arrays stay referenced until freePoint. */
extern ALG_API tbr_output_t tbr_output;

/* Fills missing values, counts the three regions and scans pairs of values for
 * crossings (buf_length >= 4). The three arrays are new on every call and stay
 * referenced by tbr_output until freePoint. buf_length 0: an empty analysis.
 * buf_length < 0 or a refused allocation: error_flag 1, nothing read, every
 * other field zero, no arrays (those of an earlier call are left to their owner).
 * Globals: writes tbr_output. */
ALG_API tbr_output_t tbr_output_wave(const float *tbr_input_buf, int buf_length, float upBaseLine,
                                     float downBaseLine) ALG_NOEXCEPT;
/* Frees the three arrays of tbr_output and clears their references (a second
 * call does nothing).
 * Globals: reads and writes tbr_output. */
ALG_API void freePoint(void) ALG_NOEXCEPT;
/* Ascending exchange sort in place; l < 2: nothing. */
ALG_API void lowestToSort(float *a, int l) ALG_NOEXCEPT;

/* ========================================================================== */
/* Inter-channel coherence                                                    */
/* ========================================================================== */

/* Magnitude-squared coherence of the two channels per band, Welch's method:
 * three 256-sample segments overlapping by half, Hamming-windowed. Spectra are
 * 129 bins (bin k at k * 250 / 256 Hz). */
typedef struct energyCoherence {
    double delta; /* bins 2..4 */
    double theta; /* bins 5..8 */
    double alpha; /* bins 9..13 */
    double beta;  /* bins 14..37 */
    double gamma; /* bins 38..46 */
} energyCoherence;

/* Symmetric 256-point Hamming window, 15 significant digits. */
extern ALG_API const double coherenceWindow[256];

/* The same transform as kfft, with the same bounds. */
ALG_API void kfft_s(double *pr, double *pi, int n, int k, double *fr, double *fi) ALG_NOEXCEPT;
/* 256 samples in place -> moduli of the windowed transform. */
ALG_API void alg_fft_s(double *data_fft) ALG_NOEXCEPT;
/* As alg_fft_s, and the complex transform into fr, fi (256 each). */
ALG_API void alg_fft_cpsd(double *data_fft, double *fr, double *fi) ALG_NOEXCEPT;
/* Averaged power spectrum of 512 samples into Pxx[129]. */
ALG_API void pwelch_fun(const double *x, double *Pxx) ALG_NOEXCEPT;
/* Magnitude of the averaged cross spectrum of 512 + 512 samples into Pxy[129]. */
ALG_API void cpsd_fun(const double *x, const double *y, double *Pxy) ALG_NOEXCEPT;
/* Coherence of each bin into Pxy[129]; NaN where a channel has zero power. */
ALG_API void mscohere_fun(const double *x, const double *y, double *Pxy) ALG_NOEXCEPT;
/* Band means of 129 coherence values. */
ALG_API void freq_coh_cal(const double *Pxy, double *delta, double *theta, double *alpha,
                          double *beta, double *gamma) ALG_NOEXCEPT;
/* Channel 1 at indata[0..511], channel 2 at indata[len..len+511]: indata must
 * hold len + 512 values, len >= 0 (below 512 the channels overlap). */
ALG_API energyCoherence get_alg_coherence(const double *indata, int len) ALG_NOEXCEPT;

/* ========================================================================== */
/* Sleep spindle detector                                                     */
/* ========================================================================== */

/* One recording at a time, fed in blocks of 16 samples per channel
 * (double[2][16], row 0 FP7). Times are sample counts since reset_sleep. */

#define ALG_SLEEP_BLOCK 16
#define ALG_SLEEP_WINDOW 512      /* newest samples kept per channel and filter */
#define ALG_SLEEP_SPINDLES 6      /* accepted spindles remembered */
#define ALG_SLEEP_PSD_STEPS 360   /* spectral steps of band-power history */
#define ALG_SLEEP_PSD_MEDIAN 11   /* raw band means of the running median */
#define ALG_SLEEP_RMS_BLOCKS 1875 /* blocks of spindle measures (120 s) */

/* ---- preprocessing and signal quality ---- */

/* Hold-off flags and block counters. */
typedef struct struct_cfg_s {
    int psd_timer;        /* 1 during every 16th block (the spectral step), else 0 */
    int count;            /* block counter, cycling 0..15 */
    int sqd_flag;         /* raw-signal flag (saturation or jump), with hold-off */
    int sqd_delay;        /* samples since the last bad raw block while sqd_flag is 1 */
    int poor_signal_flag; /* amplitude flag, with hold-off */
    int poor_delay;       /* samples since the last bad filtered block */
    int bad_flag;         /* 1 when either flag is set after this block's checks */
} struct_cfg_s;

/* 2-45 Hz and 11-15 Hz band-passes, two sections each (b0 b1 b2 a0 a1 a2). */
extern ALG_API const double filt1_sos_s[2][6];
extern ALG_API const double filt2_sos_s[2][6];
/* Filter states: row r signal r of the cascade; columns 0, 1 channel 0's last
 * two samples (older first), columns 2, 3 channel 1's. */
extern ALG_API double filt1_zf_sleep[3][4];
extern ALG_API double filt2_zf_s[3][4];
/* The newest 512 samples of each filter's output per channel, oldest first. */
extern ALG_API double g_data_filt1_s[ALG_CHANNELS][ALG_SLEEP_WINDOW];
extern ALG_API double g_data_filt2_s[ALG_CHANNELS][ALG_SLEEP_WINDOW];
extern ALG_API struct_cfg_s cfg_s;

/* One channel's 16-sample block through `section` biquads, as sosfilt.
 * Y: section+1 rows of 18; zf: section+1 rows of 2 (older, newer). */
ALG_API void sosfilt_s(const double (*sos)[6], const double *indata,
                       double (*Y)[ALG_SLEEP_BLOCK + 2], const double (*zf)[2],
                       int section) ALG_NOEXCEPT;
/* Both channels through one filter, updating its state: the table is
 * filt2_sos_s for pre_flag 2, else filt1_sos_s; the state filt1_zf_sleep for
 * pre_flag 1, else filt2_zf_s.
 * Globals: reads and writes filt1_zf_sleep or filt2_zf_s. */
ALG_API void alg_preprocess_s(const double (*indata)[ALG_SLEEP_BLOCK],
                              double (*outdata)[ALG_SLEEP_BLOCK], int pre_flag) ALG_NOEXCEPT;
/* Filters a raw block through both filters into g_data_filt1_s and g_data_filt2_s.
 * Globals: appends to g_data_filt1_s and g_data_filt2_s; reads and writes
 * filt1_zf_sleep and filt2_zf_s. */
ALG_API void eeg_filter_module_s(const double (*indata)[ALG_SLEEP_BLOCK]) ALG_NOEXCEPT;
/* Raw-signal check of both channels: sqd_flag and its hold-off.
 * Globals: reads and writes cfg_s.sqd_flag and cfg_s.sqd_delay. */
ALG_API void signal_quality_module_s(const double (*indata)[ALG_SLEEP_BLOCK]) ALG_NOEXCEPT;
/* 1: more than len/2 samples above 201600; 4: a step above 1000; else 0.
 * len <= 0 reads nothing and returns 0. */
ALG_API int eeg_detect_s(const double *data_sqd, int len) ALG_NOEXCEPT;
/* Amplitude check (|x| > 100) of the newest 16 samples of g_data_filt1_s.
 * Globals: reads g_data_filt1_s; reads and writes cfg_s.poor_signal_flag and
 * cfg_s.poor_delay. */
ALG_API void poor_signal_detect_s(void) ALG_NOEXCEPT;

/* ---- spindle features ---- */

typedef struct struct_cfg_spindle {
    double psd_downtrend[2]; /* [1] band power when the downtrend test fired, [0] its time */
    double psd_stability[2]; /* [1] deviation when the stability test fired, [0] its time */
    int start_count;         /* time from which spindles are counted, 0 until then */
    /* end times of accepted spindles, oldest first, 0 empty */
    int spindle_catch[ALG_SLEEP_SPINDLES];
    /* smoothed 20-45 Hz band powers, one per spectral step */
    double psd_catch[ALG_SLEEP_PSD_STEPS];
    /* the last raw band means */
    double psd_med_catch[ALG_SLEEP_PSD_MEDIAN];
    /* latest spindle measure (RMS of 100 ms of 11-15 Hz) */
    double spindle_rms;
    /* the measures of the last blocks (120 s) */
    double spindle_rms_catch[ALG_SLEEP_RMS_BLOCKS];
    int sp_start_ind; /* start time of the candidate in progress, 0 if none */
    double rms_base;  /* spindle threshold: 1.5 x median of spindle_rms_catch */
    int sleep_point;  /* the detected sleep time, 0 until found */
    double psd_std;   /* deviation last computed by the stability test */
    double psd_high;  /* latest smoothed band power */
} struct_cfg_spindle;

extern ALG_API struct_cfg_spindle cfg_spindle;
/* Symmetric 512-point Hamming window, rounded to six decimals (the values of window). */
extern ALG_API const double window_s[ALG_SLEEP_WINDOW];

/* One block: filters, checks, spindle measure and threshold, and every 16th
 * block the spectral step. len is not used.
 * Globals: the filters and windows (eeg_filter_module_s), cfg_s, and in
 * cfg_spindle the spindle measure, its history and threshold and, at a
 * spectral step, the band-power history and the two tests' results. */
ALG_API void spindle_feature(const double (*indata)[ALG_SLEEP_BLOCK], int len) ALG_NOEXCEPT;
/* 512 samples in place -> moduli of the Hamming-windowed (times 1.586f) transform. */
ALG_API void alg_fft_sleep_s(double *data_fft) ALG_NOEXCEPT;
/* The same transform as kfft. */
ALG_API void kfft_sleep_s(double *pr, double *pi, int n, int k, double *fr,
                          double *fi) ALG_NOEXCEPT;
/* sqrt(sum of x^2 / len). len <= 0 reads nothing and returns NaN. */
ALG_API double cal_rms_s(const double *data_corr, int len) ALG_NOEXCEPT;
/* The same as median. len <= 0: NaN, nothing read. */
ALG_API double median_s(const double *indata, int len) ALG_NOEXCEPT;
/* Of 180 values: the 36th smallest for p 20, the 144th for p 80; any other p: -1.0. */
ALG_API double prctile_c(const double *indata, int p) ALG_NOEXCEPT;
/* Ascending in place; equal values keep their order, NaNs go last. len < 2: nothing. */
ALG_API void sort_ascend_s(double *indata, int len) ALG_NOEXCEPT;
/* The same as rader_cal_std. len <= 0 reads nothing. */
ALG_API double cal_std_s(const double *data, int len) ALG_NOEXCEPT;

/* ---- spindle recognition and the sleep entry ---- */

/* Samples per channel fed since reset_sleep, the current block included. */
extern ALG_API int g_time_index;

/* Starts a new recording: clears the clock and cfg_spindle except rms_base and
 * psd_std; filters, windows and cfg_s carry over.
 * Globals: writes g_time_index and cfg_spindle. */
ALG_API void reset_sleep(void) ALG_NOEXCEPT;
/* Feeds one block (2 rows of 16 raw samples); returns the sleep point, 0 until
 * found. Precondition: every sample finite and of magnitude at most
 * ALG_MAX_SAMPLE. A NaN or infinite sample enters the filter states and stays
 * there: the sleep point is 0 for every later block, reset_sleep included.
 * Globals: advances g_time_index, then spindle_feature and spindle_recognize
 * on the detector's state. */
ALG_API int sleep_detect(const double (*indata)[ALG_SLEEP_BLOCK]) ALG_NOEXCEPT;
/* Spindle start and end decisions of the current block; sets the sleep point.
 * Globals: reads g_time_index and cfg_s.psd_timer; reads and writes
 * cfg_spindle (start_count, the tests' times, sp_start_ind, spindle_catch,
 * sleep_point). */
ALG_API void spindle_recognize(void) ALG_NOEXCEPT;

/* ========================================================================== */
/* The whole library                                                          */
/* ========================================================================== */

/* Puts every state of the library back as a new process has it: the ten slots
 * free, their names' copies freed and the placeholders "dev1".."dev10" back;
 * the working state, every slot's records and buffers, and window as stored;
 * the sleep detector whole (filters, windows, flags, history, clock); result
 * and tbr_output zero, tbr_output's arrays freed as freePoint frees them.
 * Arrays already handed to a caller (calculate_tbr's) are the caller's and are
 * not touched. Like every C function it takes no lock: callers serialise it.
 * Globals: writes every state record above. */
ALG_API void alg_reset(void) ALG_NOEXCEPT;

/* Refused working memory. A function whose own working allocation is refused
 * (rader_map, focus_score_calculate, smooth_array, outlier_pro, median,
 * median_s, polyfit, calculate_tbr, tbr_output_wave, add_device's name copy)
 * returns the result its comment states for that case and raises the calling
 * thread's indication; no call lowers it but alg_clear_out_of_memory. A caller
 * that must tell a refused allocation from a result clears the indication,
 * calls, and reads it. Each thread has its own: report functions may run on
 * several threads at once. */
ALG_API int alg_out_of_memory(void) ALG_NOEXCEPT; /* 1: raised on this thread */
ALG_API void alg_clear_out_of_memory(void) ALG_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ALG_ALGORITHM_H */
