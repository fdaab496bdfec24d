// State kept by the report functions between calls.
#ifndef ALG_REPORTS_INTERNAL_H
#define ALG_REPORTS_INTERNAL_H

namespace alg {

// result and tbr_output as at load; tbr_output's arrays are freed as freePoint
// frees them, result's arrays belong to whoever called calculate_tbr.
// Globals: writes result and tbr_output.
void reset_ratio_analyses();

}  // namespace alg

#endif
