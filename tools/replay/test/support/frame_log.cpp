#include "support/whole_recording.h"
#include "writing/encode.h"

namespace replay {

void write_frame_log(const WholeRecording &rec, Layout layout, const std::string &path) {
    FrameLogWriter writer(layout);
    writer.add(rec.samples[0].data(), rec.samples[1].data(), rec.samples[0].size());
    writer.finish(rec.name, path);
}

}  // namespace replay
