// Output names per input, and the checks made before anything is written.
#include "writing/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "reading/recording.h"

namespace replay {

namespace {

// A path split into its folders (outermost first), the file's stem and its extension.
struct PathParts {
    std::vector<std::string> folders;
    std::string stem, ext;
};

PathParts parts_of(const std::string &path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char *cwd = getcwd(nullptr, 0);
        full = std::string(cwd ? cwd : "") + "/" + path;
        std::free(cwd);
    }
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= full.size()) {
        std::size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    PathParts p;
    if (parts.empty()) return p;
    std::string file = parts.back();
    parts.pop_back();
    p.folders = parts;
    std::size_t dot = file.find_last_of('.');
    p.stem = dot != std::string::npos && dot > 0 ? file.substr(0, dot) : file;
    p.ext = dot != std::string::npos && dot > 0 ? file.substr(dot + 1) : "";
    return p;
}

// How much of its path an input's name holds.
struct NameShape {
    std::size_t folders = 0;
    bool ext = false, position = false;
};

std::string name_of(const PathParts &p, const NameShape &s, std::size_t index) {
    std::string name;
    for (std::size_t k = p.folders.size() - s.folders; k < p.folders.size(); ++k)
        name += p.folders[k] + "-";
    name += p.stem;
    if (s.ext && !p.ext.empty()) name += "-" + p.ext;
    if (s.position) name += "-" + std::to_string(index + 1);
    return name;
}

// Lengthens the name of input i of a group of equal names; false when it cannot grow.
bool lengthen(const std::vector<PathParts> &parts, const std::vector<std::size_t> &group,
              std::size_t i, NameShape &shape) {
    bool twin = false, other_ext = false;  // another input of the same folders and stem
    for (std::size_t j : group) {
        if (j == i || parts[j].folders != parts[i].folders || parts[j].stem != parts[i].stem)
            continue;
        twin = true;
        other_ext = other_ext || parts[j].ext != parts[i].ext;
    }
    if (!twin && shape.folders < parts[i].folders.size()) {
        ++shape.folders;
    } else if (other_ext && !shape.ext) {
        shape.ext = true;
    } else if (!shape.position) {
        shape.position = true;
    } else {
        return false;
    }
    return true;
}

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A file as the system knows it: device and inode where it exists, else the resolved path
// of its folder and its name.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string resolved;
    bool operator<(const Identity &o) const {
        return std::tie(exists, dev, ino, resolved) < std::tie(o.exists, o.dev, o.ino, o.resolved);
    }
};

// The identity of an existing file (false when there is none).
bool existing(const std::string &path, Identity &id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return true;
}

Identity identity_of(const std::string &path, const std::string &what) {
    Identity id;
    if (existing(path, id)) return id;
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        throw Error(what + " " + path + ": cannot write: " + std::strerror(errno));
    id.resolved = std::string(resolved) + "/" + path.substr(slash + 1);
    return id;
}

}  // namespace

std::vector<std::string> distinct_names(const std::vector<std::string> &inputs) {
    std::vector<PathParts> parts;
    for (const std::string &in : inputs) parts.push_back(parts_of(in));
    std::vector<NameShape> shapes(inputs.size());
    for (bool grown = true; grown;) {
        grown = false;
        std::map<std::string, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            groups[name_of(parts[i], shapes[i], i)].push_back(i);
        std::vector<NameShape> next = shapes;
        for (const auto &g : groups)
            if (g.second.size() > 1)
                for (std::size_t i : g.second)
                    grown = lengthen(parts, g.second, i, next[i]) || grown;
        shapes = next;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        names.push_back(name_of(parts[i], shapes[i], i));
    return names;
}

std::string path_with_name(const std::string &base, const std::string &name) {
    std::size_t slash = base.find_last_of('/');
    std::size_t ext = base.find_last_of('.');
    if (ext == std::string::npos || (slash != std::string::npos && ext < slash)) ext = base.size();
    return base.substr(0, ext) + "-" + name + base.substr(ext);
}

std::string folder_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void check_replaceable(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw Error(path + ": cannot write: " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        throw Error(path + ": is " + std::string(kind_of(st.st_mode)) +
                    ", not a regular file (outputs replace only regular files or make new ones)");
}

void check_outputs(const std::vector<std::string> &inputs, const std::vector<OutputPath> &outputs) {
    // The first input and the first output of each identity, so that a study's thousands of
    // paths are checked in n log n.
    std::map<Identity, const std::string *> in;
    for (const std::string &path : inputs) {
        Identity id;
        if (existing(path, id)) in.emplace(id, &path);  // else its reader says why
    }
    std::map<Identity, const OutputPath *> out;
    const OutputPath *standard_output = nullptr;
    for (const OutputPath &o : outputs) {
        const std::string named = o.option + " " + o.path;
        if (o.path == kStandardOutput) {
            if (!o.may_be_standard_output)
                throw Error(o.option + " cannot write to standard output (\"-\"): name a file");
            if (standard_output)
                throw Error(standard_output->option + " - and " + o.option +
                            " - would both write to standard output");
            standard_output = &o;
            continue;
        }
        try {
            check_replaceable(o.path);
        } catch (const Error &e) {
            throw Error(o.option + " " + e.what());
        }
        const Identity id = identity_of(o.path, o.option);
        const auto input = in.find(id);
        if (input != in.end())
            throw Error(named + " is the input " + *input->second +
                        ": an output never replaces an input");
        const auto earlier = out.emplace(id, &o);
        if (!earlier.second)
            throw Error(earlier.first->second->option + " " + earlier.first->second->path +
                        " and " + named + " are the same file");
    }
}

}  // namespace replay
