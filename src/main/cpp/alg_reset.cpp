// The one reset of the library: each family puts back the state it owns.
#include "alg_algorithm.h"
#include "realtime/realtime_internal.h"
#include "reports/reports_internal.h"
#include "sleep/sleep_internal.h"
#include "slots/slots_internal.h"

extern "C" void alg_reset(void) noexcept {
    alg::reset_slots();
    alg::reset_window();
    alg::sleep::reset_detector();
    alg::reset_ratio_analyses();
}
