// The names of per-recording outputs.
#include "names.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "input.h"

namespace replay {

namespace {

uint64_t fnv1a(const std::string &s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::vector<std::string> output_names(const std::vector<std::string> &paths) {
    std::vector<std::string> stems;
    std::map<std::string, int> count;
    for (const std::string &p : paths) {
        std::string stem = file_name(p);
        std::size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && dot > 0) stem.resize(dot);
        if (stem.empty() || stem == "study") stem += "_";  // study.csv is the table
        stems.push_back(stem);
        ++count[lower(stem)];
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (count[lower(stems[i])] == 1) {
            names.push_back(stems[i]);
            continue;
        }
        char *real = realpath(paths[i].c_str(), nullptr);
        std::string whole = real ? real : paths[i];
        std::free(real);
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx",
                      static_cast<unsigned long long>(fnv1a(whole)));
        names.push_back(stems[i] + "-" + std::string(digest, 8));
    }
    return names;
}

}  // namespace replay
