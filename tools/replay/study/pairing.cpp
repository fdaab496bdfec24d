// The pairing rule of a study.
#include "study/pairing.h"

#include <sys/stat.h>

namespace replay {

std::string paired_annotations(const std::string &rule, const std::string &recording) {
    const std::size_t slash = recording.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : recording.substr(0, slash + 1);
    std::string stem = recording.substr(dir.size());
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    std::string out = rule;
    for (std::size_t at = out.find("{stem}"); at != std::string::npos;
         at = out.find("{stem}", at + stem.size()))
        out.replace(at, 6, stem);
    return dir + out;
}

std::string existing_annotations(const std::string &rule, const std::string &recording) {
    const std::string path = paired_annotations(rule, recording);
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : "";
}

}  // namespace replay
