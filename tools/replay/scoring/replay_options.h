// The options of one replay as the command line and the C interface take them: what a caller
// gave, checked in one place against what the replay accepts, and the settings they make.
#ifndef REPLAY_SCORING_REPLAY_OPTIONS_H
#define REPLAY_SCORING_REPLAY_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reading/formats.h"
#include "reading/input_options.h"
#include "scoring/agreement.h"

namespace replay {

constexpr char kDefaultDevice[] = "alg-replay";

// The settings of one replay.
struct ReplayOptions {
    InputOptions input;
    std::string device = kDefaultDevice;
    AgreementOptions agreement;
    bool search_from_baseline = false;  // a research setting (SleepEvents::from_baseline)
};

// The options a caller gave, each empty when not given (callers that read text parse the
// numbers first).
struct GivenOptions {
    std::optional<std::string> device, channels[2], layout, format, stream;
    std::vector<std::string> annotations;  // each FILE or NAME=FILE, in order
    std::optional<std::string> spindle_label, score_span;
    std::optional<double> rate, match_iou;
    std::optional<long> fill_gaps;
    std::optional<double> epoch_s;
    std::optional<std::string> stage_codes;
    bool search_from_baseline = false;
};

// How the messages name an option: as the command line does (--fill-gaps) or as the C
// interface's field (fill_gaps).
enum class OptionNames { command_line, fields };

// The settings `given` makes, the default where an option was not given. Throws Error naming
// the first option, in the C interface's field order, that the replay does not accept.
ReplayOptions replay_options(const GivenOptions &given, OptionNames names);

}  // namespace replay

#endif
