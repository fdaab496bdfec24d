// The names of per-recording outputs.
#include "writing/names.h"

#include <algorithm>

#include "reading/text.h"
#include "writing/output_paths.h"

namespace replay {

std::vector<std::string> output_names(const std::vector<std::string> &paths) {
    std::vector<std::string> names = distinct_names(paths);
    for (std::string &name : names) {
        if (!same_ignoring_case(name, "study") && !same_ignoring_case(name, "study-agreement"))
            continue;
        do {
            name += "_";
        } while (std::count(names.begin(), names.end(), name) > 1);
    }
    return names;
}

}  // namespace replay
