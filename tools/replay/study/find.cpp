// Finding a study's recordings: a recursive search of folders, in name order.
#include "study/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reading/formats.h"

namespace replay {

namespace {

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `skip`: the output folder, when it exists.
void search(const std::string &dir, const struct stat *skip, std::vector<std::string> &found) {
    DIR *d = opendir(dir.c_str());
    if (!d) throw Error(dir + ": cannot read the folder: " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string path = dir + (dir.back() == '/' ? "" : "/") + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!skip || !same_file(st, *skip)) search(path, skip, found);
        } else if (has_recording_extension(n) && stat(path.c_str(), &st) == 0 &&
                   S_ISREG(st.st_mode)) {
            found.push_back(path);
        }
    }
}

}  // namespace

std::vector<std::string> study_inputs(const std::vector<std::string> &inputs,
                                      const std::string &outdir) {
    struct stat out;
    const struct stat *skip = stat(outdir.c_str(), &out) == 0 ? &out : nullptr;
    std::vector<std::string> found;
    for (const std::string &in : inputs) {
        struct stat st;
        if (stat(in.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (!skip || !same_file(st, *skip)) search(in, skip, found);
        } else {
            found.push_back(in);
        }
    }
    return found;
}

std::string real_path(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : path;
    std::free(real);
    return out;
}

}  // namespace replay
