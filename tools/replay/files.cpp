// Output files: their names with several inputs, and writing them all or nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"

namespace replay {

std::string output_path(const std::string &base, const Recording &rec, std::size_t count) {
    if (count <= 1) return base;
    std::string stem = rec.name;
    std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::size_t slash = base.find_last_of('/');
    std::size_t ext = base.find_last_of('.');
    if (ext == std::string::npos || (slash != std::string::npos && ext < slash)) ext = base.size();
    return base.substr(0, ext) + "-" + stem + base.substr(ext);
}

OutputFiles::~OutputFiles() {
    for (const auto &f : files_) std::remove(f.first.c_str());
}

std::string OutputFiles::temporary(const std::string &path) {
    std::string name = path + ".tmp-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) throw Error(path + ": cannot write: " + std::strerror(errno));
    mode_t mask = umask(0);  // mkstemp makes the file private: give it the usual mode
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    files_.emplace_back(buf.data(), path);
    return buf.data();
}

void OutputFiles::add(const std::string &path, const std::string &text) {
    add(path, [&text](const std::string &temp) {
        std::FILE *f = std::fopen(temp.c_str(), "w");
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) throw Error("write error");
    });
}

void OutputFiles::add(const std::string &path,
                      const std::function<void(const std::string &)> &write) {
    std::string temp = temporary(path);
    try {
        write(temp);
    } catch (const Error &e) {
        throw Error(path + ": cannot write: " + e.what());
    }
}

void OutputFiles::commit() {
    for (const auto &f : files_)
        if (std::rename(f.first.c_str(), f.second.c_str()) != 0)
            throw Error(f.second + ": cannot write: " + std::strerror(errno));
    files_.clear();
}

}  // namespace replay
