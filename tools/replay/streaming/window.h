// One evaluated window of a replay: its time, quality codes, indices and energies.
#ifndef REPLAY_STREAMING_WINDOW_H
#define REPLAY_STREAMING_WINDOW_H

namespace replay {

enum Index { kMindfulness, kFocus, kEmotion, kStress, kFatigue, kRelax, kIndexCount };
extern const char *const kIndexNames[kIndexCount];
constexpr int kEnergyCount = 10;  // the relative and absolute energies of the five bands
extern const char *const kEnergyNames[kEnergyCount];  // Energy's fields, in its order

// One evaluated window (a block whose result had sqdValid 1).
struct Window {
    double time;  // seconds from the start to the end of the block
    int sqd[2];
    int is_valid;
    double index[kIndexCount];
    double energy[kEnergyCount];
};

}  // namespace replay

#endif
