// The names of per-recording outputs.
#include "writing/names.h"

#include <algorithm>
#include <cctype>

#include "writing/output_paths.h"

namespace replay {

namespace {

bool same_ignoring_case(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<std::string> output_names(const std::vector<std::string> &paths) {
    std::vector<std::string> names = distinct_names(paths);
    for (std::string &name : names) {
        if (!same_ignoring_case(name, "study")) continue;
        do {
            name += "_";
        } while (std::count(names.begin(), names.end(), name) > 1);
    }
    return names;
}

}  // namespace replay
