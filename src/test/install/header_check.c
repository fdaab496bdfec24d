/* The public header as a C or C++ caller sees it: included twice (guarded), its records and
 * constants usable by plain C. Compiled with -pedantic and warnings as errors. */
#include "alg_algorithm.h"

typedef char alg_check_slots[ALG_SLOTS == 10 ? 1 : -1];

int alg_header_check(void);

int alg_header_check(void) {
    static struct_cfg state;
    return state.valid_flag + (int)sizeof(state) + (int)sizeof(alg_check_slots);
}
