// Frame logs: one frame's hexadecimal text per line, '#' starts a comment line.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "alg_algorithm.h"
#include "input.h"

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

}  // namespace

void read_frame_log(const std::string &path, std::optional<Layout> given, Recording &rec,
                    ChannelStream &out, const Progress &progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const double size = static_cast<double>(in.tellg());
    in.seekg(0);
    Layout layout = given.value_or(Layout::main);
    bool layout_known = false;  // from the header comment
    out.start(kRate, kRate);
    rec.labels[0] = "FP7";
    rec.labels[1] = "FP8";
    rec.from_frames = true;
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t b = 0, e = line.size();
        while (b < e && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
        if (b < e && line[b] == '#' && rec.frames.frames == 0 && rec.frames.rejected == 0 &&
            !layout_known) {
            std::optional<Layout> named = header_layout(line.substr(b, e - b));
            if (named) {
                if (given && *given != *named)
                    throw Error(path + ": the log's header names the " + layout_name(*named) +
                                " layout, not --layout " + layout_name(*given));
                layout = *named;
                layout_known = true;
            }
        }
        if (b == e || line[b] == '#') continue;
        std::string text = line.substr(b, e - b);
        if (!is_frame_text(text))
            throw Error(path + ":" + std::to_string(number) +
                        ": malformed frame line (expected an even number of hexadecimal digits)");
        get_eeg_info_t info = layout == Layout::main ? Split_data_frame(text.c_str())
                                                     : Split_RV7345_data_frame(text.c_str());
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
    rec.format = std::string("frames ") + layout_name(layout);
}

}  // namespace replay
