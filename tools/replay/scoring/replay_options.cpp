// The one check of a replay's options, for the command line, the C interface and Python.
#include "scoring/replay_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace replay {

namespace {

constexpr double kLongestEpoch = 3600;  // seconds of one scored epoch at most

// A non-empty text of option `name`; `what` says what it needed.
std::string non_empty(const std::string &text, const std::string &name, const char *what) {
    if (text.empty()) throw Error(name + " needs " + what);
    return text;
}

// A number of seconds of one side of --score-span; empty: that side open.
std::optional<double> span_edge(const std::string &text, const std::string &name) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < 0)
        throw Error(name + " needs START:END in seconds from 0 (either side may be empty), not \"" +
                    text + "\"");
    return v;
}

// The scorers of the --annotations values, each name given once.
std::vector<Scorer> scorers_of(const std::vector<std::string> &values, const std::string &name) {
    std::vector<Scorer> out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        Scorer s = scorer_of(values[k], k + 1);
        // NAME= : a scorer who did not score this recording, kept in its place
        if (values[k].empty()) throw Error(name + " needs a file");
        for (char c : s.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
                throw Error(name +
                            ": a scorer's name holds letters, digits, '_', '-' and '.', "
                            "not \"" +
                            s.name + "\"");
        if (s.name == "detected" || s.name == "detector")
            throw Error(name + ": \"" + s.name + "\" names the detector, not a scorer");
        for (const Scorer &earlier : out)
            if (earlier.name == s.name) throw Error(name + ": two scorers named " + s.name);
        out.push_back(s);
    }
    return out;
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
    o.agreement.scorers = scorers_of(given.annotations, name("annotations"));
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
    if (given.score_span) {
        const std::string &v = *given.score_span;
        const std::size_t colon = v.find(':');
        if (colon == std::string::npos)
            throw Error(name("score_span") + " needs START:END in seconds, as in 0:1000");
        o.agreement.span_from = span_edge(v.substr(0, colon), name("score_span"));
        o.agreement.span_to = span_edge(v.substr(colon + 1), name("score_span"));
        if (o.agreement.span_from && o.agreement.span_to &&
            !(*o.agreement.span_from < *o.agreement.span_to))
            throw Error(name("score_span") + " needs START before END, not \"" + v + "\"");
    }
    return o;
}

}  // namespace replay
