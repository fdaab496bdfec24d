// Internal access to the records of one device slot.
#ifndef ALG_SLOTS_INTERNAL_H
#define ALG_SLOTS_INTERNAL_H

#include "alg_algorithm.h"

namespace alg {
// The saved records of slot i; i must be 0..9.
struct_cfg *slot_cfg_of(int i);
struct_cfg_window *slot_window_of(int i);
struct_data_buffer *slot_buffer_of(int i);

// The name table, the working state and every slot's records as at load.
// Globals: writes the name table (freeing its copies), the working state and
// every slot's records.
void reset_slots();
}  // namespace alg

#endif
