// The sleep detector's first stage: the 2-45 Hz and 11-15 Hz band-passes with
// their sliding windows, and the raw-signal and amplitude checks with hold-off.
#include <cmath>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/sosfilt.h"
#include "sleep/sleep_internal.h"

using alg::sleep::kBlock;
using alg::sleep::kWindow;

namespace {

constexpr double kSaturation = 201600;  // raw units
constexpr double kMaxStep = 1000;       // raw units between consecutive samples
constexpr double kMaxAmplitude = 100;   // wide-band output
constexpr int kHoldOff = 512;           // samples a flag holds after the last bad block

bool exceeds_amplitude(const double *x) {
    for (int n = 0; n < kBlock; ++n)
        if (std::fabs(x[n]) > kMaxAmplitude) return true;
    return false;
}

}  // namespace

extern "C" {

const double filt1_sos_s[2][6] = {
    {0.000444968312145172, 0.000889936624290343, 0.000444968312145172, 1.0, -0.569504115046343,
     0.248564869807128},
    {366.258093189657, -732.516186379314, 366.258093189657, 1.0, -1.9292086646991,
     0.931839514924341},
};
const double filt2_sos_s[2][6] = {
    {0.00021496704887638, 0.00042993409775276, 0.00021496704887638, 1.0, -1.80056010762051,
     0.92436610263363},
    {10.9654423092903, -21.9308846185805, 10.9654423092903, 1.0, -1.85800709030562,
     0.938450827350913},
};

double filt1_zf_sleep[3][4];
double filt2_zf_s[3][4];
double g_data_filt1_s[ALG_CHANNELS][ALG_SLEEP_WINDOW];
double g_data_filt2_s[ALG_CHANNELS][ALG_SLEEP_WINDOW];
struct_cfg_s cfg_s;
static_assert(sizeof g_data_filt1_s == 8192 && sizeof g_data_filt2_s == 8192 &&
                  sizeof filt1_zf_sleep == 96 && sizeof filt2_zf_s == 96,
              "filter state and window layout");

void alg_preprocess_s(const double (*indata)[ALG_SLEEP_BLOCK], double (*outdata)[ALG_SLEEP_BLOCK],
                      int pre_flag) noexcept {
    const double(*sos)[6] = pre_flag == 2 ? filt2_sos_s : filt1_sos_s;
    auto &state = pre_flag == 1 ? filt1_zf_sleep : filt2_zf_s;
    alg::filter_two_channels(sos, state, indata, outdata);
}

void eeg_filter_module_s(const double (*indata)[ALG_SLEEP_BLOCK]) noexcept {
    // Both band-passes in one pass (the second on the first's output),
    // written straight into the windows' newest samples.
    constexpr int kKept = kWindow - kBlock;
    for (int c = 0; c < 2; ++c) {
        alg::slide(g_data_filt1_s[c], kWindow, kBlock);
        alg::slide(g_data_filt2_s[c], kWindow, kBlock);
    }
    double *const out1[2] = {g_data_filt1_s[0] + kKept, g_data_filt1_s[1] + kKept};
    double *const out2[2] = {g_data_filt2_s[0] + kKept, g_data_filt2_s[1] + kKept};
    alg::filter_chain(filt1_sos_s, filt1_zf_sleep, filt2_sos_s, filt2_zf_s, indata, out1, out2);
}

int eeg_detect_s(const double *data_sqd, int len) noexcept {
    if (len <= 0) return 0;  // a negative len/2 would read as "saturated"
    int saturated = 0;
    for (int j = 0; j < len; ++j)
        if (data_sqd[j] > kSaturation) ++saturated;
    if (saturated > len / 2) return 1;
    for (int j = 1; j < len; ++j)
        if (std::fabs(data_sqd[j] - data_sqd[j - 1]) > kMaxStep) return 4;
    return 0;
}

void signal_quality_module_s(const double (*indata)[ALG_SLEEP_BLOCK]) noexcept {
    // The hold-off of both checks runs before the block is tested.
    alg::advance_hold_off(cfg_s.sqd_flag, cfg_s.sqd_delay, kHoldOff, kBlock);
    const int sq_flag7 = eeg_detect_s(indata[0], kBlock);
    const int sq_flag8 = eeg_detect_s(indata[1], kBlock);
    if (sq_flag7 != 0 || sq_flag8 != 0) {
        cfg_s.sqd_flag = 1;
        cfg_s.sqd_delay = 0;
    }
}

void poor_signal_detect_s(void) noexcept {
    alg::advance_hold_off(cfg_s.poor_signal_flag, cfg_s.poor_delay, kHoldOff, kBlock);
    // Channel 1 is looked at only when no hold-off is running.
    for (int c = 0; c < 2; ++c) {
        if (exceeds_amplitude(&g_data_filt1_s[c][kWindow - kBlock])) {
            cfg_s.poor_signal_flag = 1;
            cfg_s.poor_delay = 0;
            return;
        }
        if (cfg_s.poor_signal_flag == 1) return;
    }
}

}  // extern "C"
