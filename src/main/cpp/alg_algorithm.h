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
 * column channel). All state is process-wide static storage; calls must not
 * overlap.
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

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================== */
/* Device slots and working state                                             */
/* ========================================================================== */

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
    int sqd_flag[2];    /* quality code per channel (0 good; 1..5; 11/12 numeric faults) */
    double power_relative[10][2]; /* percent, [band][channel], of the last good window */
    double power_absolute[10][2];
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
    double data_raw[2][541];
    double data_filt1[2][541];
    double data_filt2[2][541];
} struct_data_buffer;

/* Working state: what the pipeline reads and writes. */
extern ALG_API struct_cfg cfg;
extern ALG_API struct_cfg_window cfg_time_step;
extern ALG_API double filt1_zf[9][4];
extern ALG_API double filt2_zf[2][4];
extern ALG_API double g_data_raw[2][541];
extern ALG_API double g_data_filt1[2][541];
extern ALG_API double g_data_filt2[2][541];

/* Slot states. */
extern ALG_API struct_cfg dev0_cfg, dev1_cfg, dev2_cfg, dev3_cfg, dev4_cfg, dev5_cfg, dev6_cfg,
    dev7_cfg, dev8_cfg, dev9_cfg;
extern ALG_API struct_cfg_window dev0_cfg_time_step, dev1_cfg_time_step, dev2_cfg_time_step,
    dev3_cfg_time_step, dev4_cfg_time_step, dev5_cfg_time_step, dev6_cfg_time_step,
    dev7_cfg_time_step, dev8_cfg_time_step, dev9_cfg_time_step;
extern ALG_API struct_data_buffer data_device0, data_device1, data_device2, data_device3,
    data_device4, data_device5, data_device6, data_device7, data_device8, data_device9;

/* Name table: the name bound to each slot ("dev1".."dev10" at load, "temp" once
 * freed), busy flags, and the number of busy slots. Read-only for callers. */
extern ALG_API char *device_name[10];
extern ALG_API int device_meet_mode[10];
extern ALG_API int device_meet_busy;

ALG_API void arg_initial(struct_cfg *cfg, struct_cfg_window *cfg_time_step);
ALG_API void initAll(void);
/* Slot 0..9, or -1 when all ten are busy. A null serial returns -1 and changes nothing. */
ALG_API int add_device(const char *serial);
/* Slot freed, or -1 when no slot has that name (or serial is null). */
ALG_API int delete_device(const char *serial);
ALG_API int is_begin_with(const char *str1, const char *str2);
/* 1 for an EEG-M name; an index outside 0..9 reads nothing and returns -1. */
ALG_API int is_eeg_m_device(int index);
ALG_API void global_get(struct_cfg *cfg, struct_cfg_window *cfg_time_step, struct_cfg *dev_cfg,
                        struct_cfg_window *dev_cfg_time_step, struct_data_buffer *data_device);
ALG_API void global_save(struct_cfg *cfg, struct_cfg_window *cfg_time_step, struct_cfg *dev_cfg,
                         struct_cfg_window *dev_cfg_time_step, struct_data_buffer *data_device);

/* ========================================================================== */
/* Real-time analysis: filters, transform, bands, quality, pipeline, indices  */
/* ========================================================================== */

/* One channel's 29-sample block through `section` biquads (direct form I).
 * Y: section+1 rows of 31; zf: section+1 rows of 2 (older, newer). */
ALG_API void sosfilt(const double (*sos)[6], const double *indata, double (*Y)[31],
                     const double (*zf)[2], int section);

/* Radix-2 transform of n = 2^k points; pr receives the moduli, fr/fi the
 * transform, pi the twiddle imaginary parts. k < 1 or n != 2^k: does nothing. */
ALG_API void kfft(double *pr, double *pi, int n, int k, double *fr, double *fi);

/* Mean and sample standard deviation of len values into result[0], result[1].
 * len <= 0 reads nothing (both sums are 0). */
ALG_API void cal_std(const double *data, int len, double *result);

/* @@REALTIME@@ (records energyName/algorithmTarget, tables, the rest of the family) */

/* ========================================================================== */
/* Frame decoding                                                             */
/* ========================================================================== */

/* One decoded frame. Frame text: two hexadecimal characters per byte, high
 * nibble first; byte 0 the frame index, byte 1 the length L (8 or 6 bytes per
 * group, plus 3), then the groups. A group with status byte 0x80 carries the
 * time counter; any other status a sample of each channel, its bit 6 the FP7
 * and bit 5 the FP8 lead-off flag. Fields not set by the frame are zero. */
typedef struct get_eeg_info_t {
    uint32_t frame_dect_ok;      /* 1: the length byte agreed with the text length */
    int32_t frame_index;         /* byte 0, also for a rejected frame */
    uint64_t group_count;        /* sample groups decoded (groups minus time markers) */
    double FP7_eeg_data[50];     /* elements 0 .. group_count-1 valid */
    int32_t FP7_leadoff_flag[50];
    double FP8_eeg_data[50];
    int32_t FP8_leadoff_flag[50];
    int32_t have_4sec_time_flag; /* 1: the frame held a time-marker group */
    int32_t time_flag_postion;   /* position of the (last) time marker among all groups */
    int64_t time_counter;        /* its counter */
} get_eeg_info_t;

/* Nibble of a hexadecimal digit; any other character gives its code minus 55, modulo 256. */
ALG_API uint8_t chartohex(char ch);
/* Byte of two digits, (16 * high + low) modulo 256. */
ALG_API uint8_t strToInt(char chH, char chL);
/* Main layout: 8-byte groups, samples 24-bit two's complement, times 0.02404054005940755;
 * counter 48-bit, least significant byte first. Reads nothing past the terminating zero;
 * a text under 2 characters (or null) gives the all-zero record, under 6 a rejected one. */
ALG_API get_eeg_info_t Split_data_frame(const char *str);
/* RV7345 layout: 6-byte groups, samples 16-bit unsigned, times 3600 / 4096; counter 32-bit.
 * Short and null texts as for Split_data_frame. */
ALG_API get_eeg_info_t Split_RV7345_data_frame(const char *str);

/* ========================================================================== */
/* Recording reports                                                          */
/* ========================================================================== */

/* @@REPORTS@@ */

/* ---- theta/beta ratio curve analysis ---- */

/* @@TBR@@ */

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
ALG_API void kfft_s(double *pr, double *pi, int n, int k, double *fr, double *fi);
/* 256 samples in place -> moduli of the windowed transform. */
ALG_API void alg_fft_s(double *data_fft);
/* As alg_fft_s, and the complex transform into fr, fi (256 each). */
ALG_API void alg_fft_cpsd(double *data_fft, double *fr, double *fi);
/* Averaged power spectrum of 512 samples into Pxx[129]. */
ALG_API void pwelch_fun(const double *x, double *Pxx);
/* Magnitude of the averaged cross spectrum of 512 + 512 samples into Pxy[129]. */
ALG_API void cpsd_fun(const double *x, const double *y, double *Pxy);
/* Coherence of each bin into Pxy[129]; NaN where a channel has zero power. */
ALG_API void mscohere_fun(const double *x, const double *y, double *Pxy);
/* Band means of 129 coherence values. */
ALG_API void freq_coh_cal(const double *Pxy, double *delta, double *theta, double *alpha,
                          double *beta, double *gamma);
/* Channel 1 at indata[0..511], channel 2 at indata[len..len+511]: indata must
 * hold len + 512 values, len >= 0 (below 512 the channels overlap). */
ALG_API energyCoherence get_alg_coherence(const double *indata, int len);

/* ========================================================================== */
/* Sleep spindle detector                                                     */
/* ========================================================================== */

/* @@SLEEP@@ */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ALG_ALGORITHM_H */
