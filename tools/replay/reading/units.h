// The physical units of a recording's channels.
#ifndef REPLAY_READING_UNITS_H
#define REPLAY_READING_UNITS_H

#include <string>

namespace replay {

// Microvolts per unit of a channel's physical unit ("uV", "mV", "V", "nV" or those words
// spelt out; blank: microvolts), 0 for a unit that is not a voltage.
double microvolts_per_unit(const std::string &unit);

}  // namespace replay

#endif
