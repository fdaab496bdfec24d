// Choosing the two channels of a recording by their labels.
#ifndef REPLAY_READING_CHANNELS_H
#define REPLAY_READING_CHANNELS_H

#include <string>
#include <vector>

#include "reading/input_options.h"

namespace replay {

// Channel pairs tried, in this order, when no --channels is given.
extern const char *const kDefaultPairs[][2];
extern const int kDefaultPairCount;

// Index of the label matching `wanted` (case-insensitive, surrounding spaces
// ignored; failing that, trailing dots of the label ignored), or -1.
int find_label(const std::vector<std::string> &labels, const std::string &wanted);

// Picks the two channels: the named ones, else the first default pair present.
// Throws Error naming the missing label.
void choose_channels(const std::vector<std::string> &labels, const InputOptions &options,
                     const std::string &path, int chosen[2]);

}  // namespace replay

#endif
