// Writing a recording as a frame log of either headband layout.
#ifndef REPLAY_ENCODE_H
#define REPLAY_ENCODE_H

#include <cstdint>
#include <string>

#include "recording.h"

namespace replay {

// The RV7345 layout's converter is unsigned: the signal is centred at mid-scale.
constexpr int32_t kRv7345Offset = 32768;

constexpr int kGroupsPerFrame = 10;  // sample groups per frame

// The count the headband's converter gives for a sample in microvolts: the
// nearest count, halves away from zero, held at the converter's limits.
int32_t main_count(double microvolts);
int32_t rv7345_count(double microvolts);

// Frames of kGroupsPerFrame sample groups; a time-marker group (counter in
// milliseconds since the start) before every kMarkerInterval-th sample.
void write_frame_log(const Recording &rec, Layout layout, const std::string &path);

}  // namespace replay

#endif
