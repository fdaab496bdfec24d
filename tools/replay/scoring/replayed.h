// One replayed recording: what was read, what its analysis gave and how that agrees with
// the expert scoring given.
#ifndef REPLAY_SCORING_REPLAYED_H
#define REPLAY_SCORING_REPLAYED_H

#include <optional>
#include <vector>

#include "reading/recording.h"
#include "scoring/agreement.h"
#include "streaming/analysis.h"

namespace replay {

struct Replayed {
    Recording rec;
    Analysis analysis;
    std::optional<Agreement> agreement;  // with annotations: the first scorer's
    std::vector<Agreement> other_scorers;
    std::vector<ScorerPair> scorer_pairs;
    std::vector<MatchRow> matches;  // per scorer: the detections, then its spindles
};

}  // namespace replay

#endif
