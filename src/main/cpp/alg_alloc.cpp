// The per-thread out-of-memory indication. Report functions run side by side
// on several threads (the Java entries call them unlocked), so each thread
// has its own.
#include "alg_alloc.h"

#include "alg_algorithm.h"

namespace {

thread_local int out_of_memory = 0;

}  // namespace

void alg::note_out_of_memory() noexcept { out_of_memory = 1; }

extern "C" {

int alg_out_of_memory(void) noexcept { return out_of_memory; }

void alg_clear_out_of_memory(void) noexcept { out_of_memory = 0; }

}  // extern "C"
