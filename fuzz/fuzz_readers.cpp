// The replay tool's readers (frame logs, CSV, EDF/BDF through EDFlib, XDF) and the
// resampling to 250 Hz on arbitrary files: every input is read or refused with a message,
// never a crash; what is read has two channels of the same length of usable samples, and a
// short replay of it runs through the library. (XDF files are found by their mark.) The same
// bytes are read as an annotation file too (EDF+ annotations, CSV, spindle lists).
//
// The first byte chooses the reading: bits 0-1 the format (detect, frames, csv, edf), bit 2
// gap filling (none or 4 samples), bits 3-4 the CSV rate (from the file, 250, 160, 1000),
// bits 5-6 the frame layout (from the header, main, rv7345). The rest is the file.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alg_algorithm.h"
#include "reading/input_options.h"
#include "scoring/annotations.h"
#include "streaming/analysis.h"
#include "support/whole_recording.h"

namespace {

constexpr std::size_t kMaxFile = 16384;   // larger inputs add nothing but time
constexpr std::size_t kMaxReplay = 1200;  // samples replayed: the first windows and reports

const std::string &scratch_file() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-readers-XXXXXX";
        int fd = mkstemp(&name[0]);
        if (fd < 0) std::abort();
        close(fd);
        return name;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > kMaxFile) return 0;
    const uint8_t how = data[0];
    const std::string &path = scratch_file();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);

    static const char *const kFormats[] = {"", "frames", "csv", "edf"};
    static const double kRates[] = {0, 250, 160, 1000};
    replay::InputOptions options;
    options.format = kFormats[how & 3];
    options.fill_gaps = how & 4 ? 4 : 0;
    options.rate = kRates[(how >> 3) & 3];
    if ((how >> 5) & 3)
        options.layout = ((how >> 5) & 3) == 1 ? replay::Layout::main : replay::Layout::rv7345;
    try {
        // What the table reader refuses (an onset not finite, a negative duration) the EDF+
        // reader refuses too: no reader gives such an annotation.
        replay::Annotations a = replay::read_annotations(path);
        for (const replay::Annotation &x : a.items)
            if (!std::isfinite(x.onset) || !(x.duration >= 0)) std::abort();
    } catch (const replay::Error &) {
    }
    replay::read_and_replay_or_refuse(path, options, kMaxReplay);
    return 0;
}
