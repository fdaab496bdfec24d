// Files of the replay tests: a temporary folder removed with everything in it, and a file
// read whole.
#ifndef REPLAY_TEST_TEMP_DIR_H
#define REPLAY_TEST_TEMP_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace replaytest {

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/replay-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // Writes `content` to the file `name` in the folder; returns its path.
    std::string file(const std::string &name, const std::string &content = "") const {
        std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace replaytest

#endif
