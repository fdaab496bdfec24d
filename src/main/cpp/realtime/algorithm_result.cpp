// The real-time entry of one slot: loads the slot into the working state,
// runs the pipeline on the block, computes the indices of an evaluated window
// and saves the working state back into the slot.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "alg_algorithm.h"
#include "realtime/indices.h"
#include "realtime/realtime_internal.h"
#include "slots/slots_internal.h"

// Each call copies the last band powers from cfg into locals, lets the pipeline overwrite them
// when a window is good, and copies them back, so they persist between windows. The slot must be
// loaded before cfg is read and saved after cfg is updated. An index outside 0 to ALG_SLOTS - 1
// runs on the working state as it stands, with no load or save.
static_assert(std::is_standard_layout<energyName>::value, "plain record");
static_assert(sizeof(energyName) == 13 * sizeof(double), "thirteen doubles");
static_assert(std::is_standard_layout<algorithmTarget>::value, "plain record");
static_assert(offsetof(algorithmTarget, energy) == 6 * sizeof(double), "six indices first");
static_assert(offsetof(algorithmTarget, isValid) == 19 * sizeof(double), "flags after energy");
static_assert(offsetof(algorithmTarget, sqd) == offsetof(algorithmTarget, isValid) + sizeof(int),
              "sqd after isValid");
static_assert(offsetof(algorithmTarget, sqdValid) ==
                  offsetof(algorithmTarget, sqd) + 2 * sizeof(int),
              "sqdValid last");
static_assert(sizeof(algorithmTarget) == 168, "record layout");

namespace {

bool is_slot(int index) { return index >= 0 && index < ALG_SLOTS; }

}  // namespace

extern "C" algorithmTarget get_algorithm_result(const double *data_raw, int index) noexcept {
    const bool slot = is_slot(index);
    if (slot) alg::slot_get_shifted(index);
    double raw[2][ALG_BLOCK];
    // The input is planar: ALG_BLOCK samples of channel 0, then ALG_BLOCK of channel 1.
    std::memcpy(raw[0], data_raw, sizeof raw[0]);
    std::memcpy(raw[1], data_raw + ALG_BLOCK, sizeof raw[1]);

    double power_relative[ALG_BANDS][2], power_absolute[ALG_BANDS][2];
    std::memcpy(power_relative, cfg.power_relative, sizeof power_relative);
    std::memcpy(power_absolute, cfg.power_absolute, sizeof power_absolute);
    double corr = 0;
    const int is_eeg_m = is_eeg_m_device(index);
    // EEG_process slides the sample buffers itself; the slot path goes straight to the shifted
    // block, so a second slide here would drop samples.
    if (slot)
        alg::process_shifted_block(raw, power_relative, power_absolute, &corr, is_eeg_m);
    else
        EEG_process(raw, ALG_BLOCK, power_relative, power_absolute, &corr, is_eeg_m);

    algorithmTarget result = {};
    result.isValid = cfg.valid_flag;
    result.sqdValid = cfg.sqd_valid_flag;
    result.sqd[0] = cfg.sqd_flag[0];
    result.sqd[1] = cfg.sqd_flag[1];
    // The quality codes are copied out first, so a code 11 or 12 set by brain_indices shows in cfg
    // but not in this result. A window evaluated as bad still gets indices, from the retained
    // powers and a corr of 0.
    if (cfg.sqd_valid_flag == 1) alg::brain_indices(power_relative, power_absolute, corr, &result);

    std::memcpy(cfg.power_relative, power_relative, sizeof power_relative);
    std::memcpy(cfg.power_absolute, power_absolute, sizeof power_absolute);
    if (slot) alg::slot_save_appended(index);
    return result;
}
