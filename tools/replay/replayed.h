// One replayed recording: what was read and what its analysis gave.
#ifndef REPLAY_REPLAYED_H
#define REPLAY_REPLAYED_H

#include "analysis.h"
#include "recording.h"

namespace replay {

struct Replayed {
    Recording rec;
    Analysis analysis;
};

}  // namespace replay

#endif
