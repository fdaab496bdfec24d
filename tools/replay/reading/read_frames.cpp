// Frame logs: one frame's hexadecimal text per line, '#' starts a comment line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "alg_algorithm.h"
#include "reading/readers.h"
#include "reading/text.h"

namespace replay {

namespace {

bool is_frame_text(const std::string &line) {
    if (line.size() % 2 != 0) return false;
    for (char c : line)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The layout named by a header comment "# frame log (NAME layout) ...", as --encode writes.
std::optional<Layout> header_layout(const std::string &comment) {
    for (Layout l : {Layout::main, Layout::rv7345})
        if (comment.rfind(std::string("# frame log (") + layout_name(l) + " layout)", 0) == 0)
            return l;
    return std::nullopt;
}

get_eeg_info_t decoded(const std::string &text, Layout layout) {
    return layout == Layout::main ? Split_data_frame(text.c_str())
                                  : Split_RV7345_data_frame(text.c_str());
}

Layout other(Layout l) { return l == Layout::main ? Layout::rv7345 : Layout::main; }

// Samples between consecutive time markers under one layout.
class MarkerSpacing {
  public:
    void add(const get_eeg_info_t &info) {
        if (!info.frame_dect_ok) return;
        if (info.have_4sec_time_flag) {
            // the groups before the marker are samples, as the headband sends it
            long at = samples_ + info.time_flag_postion;
            if (last_ >= 0) spacing_.push_back(at - last_);
            last_ = at;
        }
        samples_ += static_cast<long>(info.group_count);
    }
    // The median spacing, or -1 without two markers.
    long median() {
        if (spacing_.empty()) return -1;
        std::nth_element(spacing_.begin(), spacing_.begin() + spacing_.size() / 2, spacing_.end());
        return spacing_[spacing_.size() / 2];
    }

  private:
    long samples_ = 0, last_ = -1;
    std::vector<long> spacing_;
};

// A median spacing within this share of kMarkerInterval is what the headband sends; beyond
// twice it, the layout is wrong.
constexpr double kCloseSpacing = 0.1;

double spacing_error(long median) {
    return median < 0 ? 1.0
                      : std::fabs(static_cast<double>(median - kMarkerInterval)) / kMarkerInterval;
}

// A warning when the markers are far apart under the chosen layout and as the headband sends
// them under the other.
std::string layout_warning(const std::string &path, Layout chosen, MarkerSpacing (&spacing)[2]) {
    const long mine = spacing[0].median(), theirs = spacing[1].median();
    if (spacing_error(theirs) > kCloseSpacing || spacing_error(mine) <= 2 * kCloseSpacing)
        return "";
    std::string under_mine = mine < 0 ? "fewer than two time markers"
                                      : std::to_string(mine) + " samples between time markers";
    return path + ": " + under_mine + " under the " + layout_name(chosen) + " layout, " +
           std::to_string(theirs) + " under the " + layout_name(other(chosen)) +
           " layout (the headband sends one every " + std::to_string(kMarkerInterval) +
           "): the log looks like the " + layout_name(other(chosen)) + " layout (--layout " +
           layout_name(other(chosen)) + ")";
}

}  // namespace

void read_frame_log(const std::string &path, std::optional<Layout> given, Recording &rec,
                    ChannelSink &out, const Progress &progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const double size = static_cast<double>(in.tellg());
    in.seekg(0);
    // A plain value from here on: an empty optional's payload is never read.
    const bool forced = given.has_value();
    Layout layout = forced ? *given : Layout::main;
    bool layout_known = false;  // from the header comment
    out.start(kRate, kRate);
    rec.labels[0] = "FP7";
    rec.labels[1] = "FP8";
    rec.from_frames = true;
    MarkerSpacing spacing[2];  // under the layout read, and under the other
    LineReader lines(in);
    std::string line;
    long number = 0;
    while (lines.next(line)) {
        ++number;
        const std::string text = trimmed(line);
        if (!text.empty() && text[0] == '#' && rec.frames.frames == 0 && rec.frames.rejected == 0 &&
            !layout_known) {
            std::optional<Layout> named = header_layout(text);
            if (named) {
                if (forced && layout != *named)
                    throw Error(path + ": the log's header names the " + layout_name(*named) +
                                " layout, not --layout " + layout_name(layout));
                layout = *named;
                layout_known = true;
            }
        }
        if (text.empty() || text[0] == '#') continue;
        if (!is_frame_text(text))
            throw Error(path + ":" + std::to_string(number) +
                        ": malformed frame line (expected an even number of hexadecimal digits)");
        get_eeg_info_t info = decoded(text, layout);
        if (!layout_known) {
            spacing[0].add(info);
            spacing[1].add(decoded(text, other(layout)));
        }
        if (!info.frame_dect_ok) {
            ++rec.frames.rejected;
            continue;
        }
        ++rec.frames.frames;
        if (info.have_4sec_time_flag) ++rec.frames.time_markers;
        // Decoded counts are within the converters' range, far below 1 V: always usable.
        for (uint64_t j = 0; j < info.group_count && j < 50; ++j) {
            out.add(0, info.FP7_eeg_data[j]);
            out.add(1, info.FP8_eeg_data[j]);
            rec.frames.leadoff[0] += info.FP7_leadoff_flag[j];
            rec.frames.leadoff[1] += info.FP8_leadoff_flag[j];
        }
        if (progress && rec.frames.frames % 16384 == 0 && size > 0)
            progress(static_cast<double>(in.tellg()) / size);
    }
    if (in.bad()) throw Error(path + ": read error");
    if (!layout_known) {
        std::string warning = layout_warning(path, layout, spacing);
        if (!warning.empty()) rec.warnings.push_back(warning);
    }
    rec.format = std::string("frames ") + layout_name(layout);
}

}  // namespace replay
