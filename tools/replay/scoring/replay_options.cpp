// The one check of a replay's options, for the command line, the C interface and Python.
#include "scoring/replay_options.h"

namespace replay {

namespace {

constexpr double kLongestEpoch = 3600;  // seconds of one scored epoch at most

// A non-empty text of option `name`; `what` says what it needed.
std::string non_empty(const std::string &text, const std::string &name, const char *what) {
    if (text.empty()) throw Error(name + " needs " + what);
    return text;
}

}  // namespace

ReplayOptions replay_options(const GivenOptions &given, OptionNames names) {
    auto name = [names](std::string field) {
        if (names == OptionNames::fields) return field;
        for (char &c : field)
            if (c == '_') c = '-';
        return "--" + field;
    };
    ReplayOptions o;
    if (given.device) o.device = non_empty(*given.device, name("device"), "a non-empty name");
    if (given.channels[0].has_value() != given.channels[1].has_value())
        throw Error(name("channels") + " needs two labels, or neither for the default pair");
    if (given.channels[0]) {
        if (given.channels[0]->empty() || given.channels[1]->empty())
            throw Error(name("channels") + " needs two non-empty labels");
        o.input.channels[0] = *given.channels[0];
        o.input.channels[1] = *given.channels[1];
    }
    if (given.rate) {
        check_rate(*given.rate, name("rate"));
        o.input.rate = *given.rate;
    }
    if (given.layout) o.input.layout = layout_named(*given.layout, name("layout"));
    if (given.format) o.input.format = format_named(*given.format, name("format"));
    if (given.fill_gaps) {
        if (*given.fill_gaps < 0 || *given.fill_gaps > kMaxFillGap)
            throw Error(name("fill_gaps") + " needs a number of samples from 0 to " +
                        std::to_string(kMaxFillGap));
        o.input.fill_gaps = *given.fill_gaps;
    }
    if (given.stream) o.input.stream = non_empty(*given.stream, name("stream"), "a non-empty name");
    if (given.annotations) o.agreement.annotations = *given.annotations;
    if (given.spindle_label)
        o.agreement.spindle_label =
            non_empty(*given.spindle_label, name("spindle_label"), "a non-empty text");
    if (given.match_iou) {
        if (!(*given.match_iou > 0 && *given.match_iou <= 1))
            throw Error(name("match_iou") + " must be above 0 and at most 1");
        o.agreement.match_iou = *given.match_iou;
    }
    if (given.epoch_s) {
        if (!(*given.epoch_s >= 1 && *given.epoch_s <= kLongestEpoch))
            throw Error(name("epoch_s") + " needs a number of seconds from 1 to " +
                        std::to_string(static_cast<int>(kLongestEpoch)));
        o.agreement.epoch_s = *given.epoch_s;
    }
    if (given.stage_codes)
        o.agreement.stage_codes = stage_codes_of(*given.stage_codes, name("stage_codes"));
    o.search_from_baseline = given.search_from_baseline;
    return o;
}

}  // namespace replay
