// alg-conformance: runs the library's conformance suite and compares every
// output, bit for bit, with the digests checked in with the sources.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "suite.h"

namespace {

const char kUsage[] =
    "usage: alg-conformance            run the suite; exit status 0 only when every family passes\n"
    "       alg-conformance --version  the library version and the overall digest it promises\n"
    "       alg-conformance --write FILE  write the digests of this build (maintainers: after a\n"
    "                                  change of results, to conformance-native.txt)\n"
    "The suite assumes the library's state at load: it runs in a fresh process, once.\n";

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("alglibrary %s conformance %s\n", ALG_VERSION, ALG_CONFORMANCE_PROMISE);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        conformance::Recorder r("native");
        conformance::run_native(r);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << conformance::write(r.finish());
        out.close();
        if (!out) {
            std::fprintf(stderr, "alg-conformance: cannot write %s\n", argv[2]);
            return 2;
        }
        return 0;
    }
    if (argc != 1) {
        std::fputs(kUsage, argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    std::string report;
    const int failures = conformance::run_and_compare(report);
    std::fputs(report.c_str(), stdout);
    return failures == 0 ? 0 : 1;
}
