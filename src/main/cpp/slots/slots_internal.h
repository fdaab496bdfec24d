// The exchange between a slot and the working state, the reset of both, and
// access to one slot's records by number for tests and benchmarks.
#ifndef ALG_SLOTS_INTERNAL_H
#define ALG_SLOTS_INTERNAL_H

#include "alg_algorithm.h"

namespace alg {
// The saved records of slot i (i must be 0..9): for tests and benchmarks,
// which reach a slot by its number; the library itself does not call them.
struct_cfg *slot_cfg_of(int i);
struct_cfg_window *slot_window_of(int i);
struct_data_buffer *slot_buffer_of(int i);

// global_get of slot i, with the rows of the three sample buffers moved one
// block toward the front as they are read, in the slot and in the working
// state alike: one pass instead of a copy and a shift. Their newest 29
// samples are then the block's to write in the working state.
// Globals: writes cfg, cfg_time_step, filt1_zf, filt2_zf, g_data_raw, g_data_filt1
// and g_data_filt2; reads and writes slot i's records.
void slot_get_shifted(int i);

// global_save of slot i after slot_get_shifted and a block: the records, the
// filter states and the newest 29 samples of each row (the rest is already there).
// Globals: reads the working state that slot_get_shifted writes; writes slot i's records.
void slot_save_appended(int i);

// The name table, the working state and every slot's records as at load.
// Globals: writes the name table (freeing its copies), the working state and
// every slot's records.
void reset_slots();
}  // namespace alg

#endif
