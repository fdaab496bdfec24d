// The pairing rule of a study: which annotation file goes with which recording.
#ifndef REPLAY_STUDY_PAIRING_H
#define REPLAY_STUDY_PAIRING_H

#include <string>

namespace replay {

// The annotation file `rule` pairs with a recording: the rule with {stem} replaced by the
// recording's file name without its extension, in the recording's folder.
std::string paired_annotations(const std::string &rule, const std::string &recording);

// That file where it is a regular file (a link to one too), else empty: the recording is
// then replayed without annotations.
std::string existing_annotations(const std::string &rule, const std::string &recording);

}  // namespace replay

#endif
