// Writing a recording as a frame log of either headband layout.
#ifndef REPLAY_WRITING_ENCODE_H
#define REPLAY_WRITING_ENCODE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reading/recording.h"
#include "streaming/stream.h"

namespace replay {

// The RV7345 layout's converter is unsigned: the signal is centred at mid-scale.
constexpr int32_t kRv7345Offset = 32768;

constexpr int kGroupsPerFrame = 10;  // sample groups per frame

// The count the headband's converter gives for a sample in microvolts: the
// nearest count, halves away from zero, held at the converter's limits.
int32_t main_count(double microvolts);
int32_t rv7345_count(double microvolts);

// Frames of kGroupsPerFrame sample groups; a time-marker group (counter in
// milliseconds since the start) before every kMarkerInterval-th sample. The frames go to
// an unnamed temporary file as the samples arrive; finish writes the header line naming the
// recording and its length, then the frames, to `path`.
class FrameLogWriter : public SampleSink {
  public:
    explicit FrameLogWriter(Layout layout);
    ~FrameLogWriter() override;
    FrameLogWriter(const FrameLogWriter &) = delete;
    FrameLogWriter &operator=(const FrameLogWriter &) = delete;
    void add(const double *fp7, const double *fp8, std::size_t n) override;
    void finish(const std::string &name, const std::string &path);

    struct Group {
        bool marker;
        uint64_t value[2];  // samples (raw counts), or the counter in value[0]
    };

  private:
    void flush();
    Layout layout_;
    std::FILE *frames_;
    std::size_t samples_ = 0;
    int index_ = 0;
    std::vector<Group> groups_;
};

}  // namespace replay

#endif
