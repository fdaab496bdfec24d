#include "support/whole_recording.h"

#include <cmath>
#include <cstdlib>

#include "streaming/recording_stream.h"

namespace replay {

WholeRecording read_recording(const std::string &path, const InputOptions &options) {
    WholeRecording rec;
    CollectSink sink(rec);
    stream_recording(path, options, rec, sink);
    return rec;
}

WholeRecording recording_of_samples(const double *const channels[2], std::size_t n, double rate,
                                    const InputOptions &options) {
    WholeRecording rec;
    CollectSink sink(rec);
    stream_samples(channels, n, rate, options, rec, sink);
    return rec;
}

Analysis analyse(const WholeRecording &rec, const std::string &device_name) {
    Analyser analyser(device_name, true);
    analyser.add(rec.samples[0].data(), rec.samples[1].data(), rec.samples[0].size());
    return analyser.finish();
}

std::vector<Window> all_windows(const WindowList &windows) {
    std::vector<Window> all;
    windows.for_each([&all](const Window &w) { all.push_back(w); });
    return all;
}

void read_and_replay_or_refuse(const std::string &path, const InputOptions &options,
                               std::size_t replayed) {
    WholeRecording rec;
    try {
        rec = read_recording(path, options);
    } catch (const Error &) {
        return;  // refused with a message: fine
    }
    if (rec.length() == 0 || rec.samples[1].size() != rec.length()) std::abort();
    for (int c = 0; c < 2; ++c)
        for (double v : rec.samples[c])
            if (!std::isfinite(v)) std::abort();
    for (int c = 0; c < 2; ++c)
        if (rec.samples[c].size() > replayed) rec.samples[c].resize(replayed);
    reset_library();
    analyse(rec, "fuzz");
}

}  // namespace replay
