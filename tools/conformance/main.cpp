// alg-conformance: runs the library's conformance suite and compares every
// output, bit for bit, with the digests checked in with the sources.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "suite.h"

namespace {

const char kUsage[] =
    "usage: alg-conformance            run the suite; exit status 0 only when every family passes\n"
    "       alg-conformance --version  the library version and the overall digest it promises\n"
    "       alg-conformance --write DIR  maintainers, after a change of results: write this\n"
    "                                  build's digests to DIR/conformance-native.txt and its line\n"
    "                                  of DIR/conformance-promise.txt\n"
    "The suite assumes the library's state at load: it runs in a fresh process, once.\n";

// Writes text to path through a temporary file beside it, renamed into place when complete.
bool replace_file(const std::string &path, const std::string &text) {
    // Being in the same directory lets rename swap the file in without copying, so a failed write
    // leaves the previous file as it was.
    const std::string temporary = path + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test of the stream below also catches errors that appear
    // only then, such as a full disk.
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "alg-conformance: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int write_digests(const std::string &dir) {
    conformance::Recorder r("native");
    conformance::run_native(r);
    const conformance::Set set = r.finish();
    const std::string promise_path = dir + "/conformance-promise.txt";
    // Used when no promise file can be opened. Otherwise the existing text is kept as the base, so
    // with_set can carry over the other runner's digest.
    std::string promise = conformance::kNoPromise;
    std::ifstream in(promise_path, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        promise = text.str();
    }
    // The promise is written only after the digests succeeded, so a failure in the first step
    // leaves it unchanged.
    return replace_file(dir + "/conformance-native.txt", conformance::write(set)) &&
                   replace_file(promise_path, conformance::with_set(promise, "native", set.digest))
               ? 0
               : 2;
}

}  // namespace

int main(int argc, char **argv) {
    const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("alglibrary %s conformance %s\n", ALG_VERSION, ALG_CONFORMANCE_PROMISE);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return write_digests(argv[2]);
    // --help also lands here, with its text on stdout and status 0. Other arguments get the same
    // text on stderr and status 2, which keeps them apart from status 1 for differing results.
    if (argc != 1) {
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    std::string report;
    const int failures = conformance::run_and_compare(report);
    std::fputs(report.c_str(), stdout);
    return failures == 0 ? 0 : 1;
}
