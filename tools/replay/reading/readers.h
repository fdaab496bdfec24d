// The readers of each recording format, behind stream_recording: each reads the file's
// header, chooses its channels, and writes their samples to a channel sink.
#ifndef REPLAY_READING_READERS_H
#define REPLAY_READING_READERS_H

#include <optional>
#include <string>

#include "reading/channel_sink.h"
#include "reading/input_options.h"
#include "reading/recording.h"

namespace replay {

// Frame logs of the headband, one frame of hexadecimal digits a line.
void read_frame_log(const std::string &path, std::optional<Layout> layout, Recording &rec,
                    ChannelSink &out, const Progress &progress);
// CSV of microvolts.
void read_csv(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);
// EDF, EDF+ and BDF.
void read_edf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);
// XDF of streamed samples.
void read_xdf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);

}  // namespace replay

#endif
