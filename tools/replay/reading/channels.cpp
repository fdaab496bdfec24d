// Choosing the two channels of a recording by their labels.
#include "reading/channels.h"

#include "reading/recording.h"
#include "reading/text.h"
#include "reading/utf8.h"

namespace replay {

const char *const kDefaultPairs[][2] = {
    {"FP7", "FP8"}, {"Fp1", "Fp2"}, {"AF7", "AF8"}, {"F7", "F8"}};
const int kDefaultPairCount = 4;

int find_label(const std::vector<std::string> &labels, const std::string &wanted) {
    // Compared as UTF-8, so that a Latin-1 label matches the name typed in UTF-8 and back.
    std::string w = utf8_text(trimmed(wanted));
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (same_ignoring_case(utf8_text(trimmed(labels[i])), w)) return static_cast<int>(i);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string l = utf8_text(trimmed(labels[i]));
        while (!l.empty() && l.back() == '.') l.pop_back();
        if (same_ignoring_case(l, w)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// " (the file has: A, B, C)", the labels trimmed, for the messages of a channel not found.
std::string labels_present(const std::vector<std::string> &labels) {
    std::string list;
    for (const std::string &l : labels) list += (list.empty() ? "" : ", ") + trimmed(l);
    return " (the file has: " +
           (labels.empty() ? std::string("no channels") : excerpt(list, 1024)) + ")";
}

}  // namespace

void choose_channels(const std::vector<std::string> &labels, const InputOptions &options,
                     const std::string &path, int chosen[2]) {
    if (!options.channels[0].empty()) {
        for (int c = 0; c < 2; ++c) {
            chosen[c] = find_label(labels, options.channels[c]);
            if (chosen[c] < 0)
                throw Error(path + ": no channel labelled \"" + options.channels[c] + "\"" +
                            labels_present(labels));
        }
        return;
    }
    for (int p = 0; p < kDefaultPairCount; ++p) {
        chosen[0] = find_label(labels, kDefaultPairs[p][0]);
        chosen[1] = find_label(labels, kDefaultPairs[p][1]);
        if (chosen[0] >= 0 && chosen[1] >= 0) return;
    }
    throw Error(path +
                ": no frontal channel pair (FP7/FP8, Fp1/Fp2, AF7/AF8, F7/F8); name two with "
                "--channels A,B" +
                labels_present(labels));
}

}  // namespace replay
