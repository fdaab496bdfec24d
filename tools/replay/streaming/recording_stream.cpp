// Recordings from files and from memory, streamed through gap filling and resampling.
#include "streaming/recording_stream.h"

#include <sys/stat.h>

#include "reading/channels.h"
#include "reading/formats.h"
#include "reading/readers.h"

namespace replay {

void stream_recording(const std::string &path, const InputOptions &options, Recording &rec,
                      SampleSink &sink, const Progress &progress) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Error(path + ": is a directory");
    std::string format = options.format.empty() ? detect_format(path) : options.format;
    if (format != "frames" && format != "csv" && format != "edf" && format != "xdf")
        throw Error(path + ": unknown format (expected a frame log, CSV, EDF/BDF or XDF)");
    rec.path = path;
    rec.name = file_name(path);
    ChannelStream out(path, options.fill_gaps, sink);
    if (format == "frames")
        read_frame_log(path, options.layout, rec, out, progress);
    else if (format == "csv")
        read_csv(path, options, rec, out, progress);
    else if (format == "xdf")
        read_xdf(path, options, rec, out, progress);
    else
        read_edf(path, options, rec, out, progress);
    out.finish(rec);
    check_length(rec);
}

void stream_samples(const double *const channels[2], std::size_t n, double rate,
                    const InputOptions &options, Recording &rec, SampleSink &sink) {
    rec.path = rec.name = "in-memory samples";
    rec.format = "samples";
    check_rate(rate, "rate");  // NaN, zero and negative rates fail it too
    rec.source_rate = rate;
    for (int c = 0; c < 2; ++c)
        rec.labels[c] = options.channels[0].empty() ? kDefaultPairs[0][c] : options.channels[c];
    if (static_cast<double>(n) * kRate / rec.source_rate > static_cast<double>(kMaxSamples))
        throw too_long(rec.path);
    ChannelStream out(rec.path, options.fill_gaps, sink);
    out.start(rec.source_rate, rec.source_rate);
    static const char *const kNames[2] = {"fp7", "fp8"};
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            if (!out.add(c, channels[c][i]))
                throw Error(gap_error(rec.path,
                                      " " + std::string(kNames[c]) + " sample " + std::to_string(i),
                                      options.fill_gaps));
    out.finish(rec);
    check_length(rec);
}

}  // namespace replay
