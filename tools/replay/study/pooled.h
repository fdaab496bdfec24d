// A study's pooled agreement: each comparison (the detector against a scorer, or two scorers)
// summed over the recordings where it was made.
#ifndef REPLAY_STUDY_POOLED_H
#define REPLAY_STUDY_POOLED_H

#include <cstddef>
#include <string>
#include <vector>

#include "scoring/replayed.h"

namespace replay {

// One comparison in one recording: the reference, the test ("detector" or a scorer) and the
// by-event counts.
struct Comparison {
    std::string reference, test;
    std::size_t tp = 0, fp = 0, fn = 0;
};

// The replay's comparisons where the detector searched, one line each
// ("reference,test,tp,fp,fn"), for a worker's study object.
std::string comparisons_text(const Replayed &r);

// The comparisons of that text; lines not in that form are skipped.
std::vector<Comparison> comparisons_of(const std::string &text);

// study-agreement.csv: one row per comparison, in the order first met: the recordings it was
// made in, the summed counts and their precision, recall and F1, and the mean and sample
// standard deviation of the recordings' F1 (over those where it is defined).
std::string pooled_csv(const std::vector<Comparison> &all);

}  // namespace replay

#endif
