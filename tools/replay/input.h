// Reading recordings: frame logs, CSV of microvolts, EDF/EDF+/BDF, XDF.
#ifndef REPLAY_INPUT_H
#define REPLAY_INPUT_H

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "recording.h"
#include "stream.h"

namespace replay {

struct InputOptions {
    std::optional<Layout> layout;  // of frame logs; empty: from the log's header, else main
    std::string channels[2];       // labels or column names; empty: the default frontal pair
    double rate = 0;               // of CSV input; 0: from its time column, else kRate
    std::string format;            // "frames", "csv", "edf"; empty: detect
    long fill_gaps = 0;            // longest run of unusable samples filled; 0: none
    std::string stream;            // of XDF files: the stream's name; empty: the first EEG one
};

// Streams any supported file to `sink` as microvolts at 250 Hz and describes it in `rec`
// (path, name, format, labels, rates, counts, warnings); `progress` hears the share of the
// file read. Throws Error, also after some samples have gone to the sink.
void stream_recording(const std::string &path, const InputOptions &options, Recording &rec,
                      SampleSink &sink, const Progress &progress = nullptr);

// The file name of a path, without its folder.
std::string file_name(const std::string &path);

// The whole recording in rec.samples.
Recording read_recording(const std::string &path, const InputOptions &options);

// The readers of each format, behind stream_recording.
void read_frame_log(const std::string &path, std::optional<Layout> layout, Recording &rec,
                    ChannelStream &out, const Progress &progress);
void read_csv(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelStream &out, const Progress &progress);
void read_edf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelStream &out, const Progress &progress);
void read_xdf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelStream &out, const Progress &progress);

// Channel pairs tried, in this order, when no --channels is given.
extern const char *const kDefaultPairs[][2];
extern const int kDefaultPairCount;

// Index of the label matching `wanted` (case-insensitive, surrounding spaces
// ignored; failing that, trailing dots of the label ignored), or -1.
int find_label(const std::vector<std::string> &labels, const std::string &wanted);

// Picks the two channels: the named ones, else the first default pair present.
// Throws Error naming the missing label.
void choose_channels(const std::vector<std::string> &labels, const InputOptions &options,
                     const std::string &path, int chosen[2]);

// The layout or format of that name; Error naming `what` (an option) for any other.
Layout layout_named(const std::string &name, const std::string &what);
std::string format_named(const std::string &name, const std::string &what);

// Two channels of microvolts at `rate`, exactly as a CSV of those numbers at that rate is
// read: gaps filled, resampled to 250 Hz. Throws Error, also for a rate outside kMinRate to
// kMaxRate (or not a number).
void stream_samples(const double *const channels[2], std::size_t n, double rate,
                    const InputOptions &options, Recording &rec, SampleSink &sink);
Recording recording_of_samples(const double *const channels[2], std::size_t n, double rate,
                               const InputOptions &options);

// Longest gap --fill-gaps accepts, in samples (a second at the highest accepted rate).
constexpr long kMaxFillGap = 100000;

// A rate as people write it ("%.6g").
std::string rate_text(double rate);

// The UTF-8 byte-order mark some programs put before the first line.
extern const char kByteOrderMark[];

// The lines of a text file, each without its end: "\n", "\r\n" or a lone "\r" (as old
// spreadsheets save them).
class LineReader {
  public:
    explicit LineReader(std::istream &in) : in_(in) {}
    bool next(std::string &line);

  private:
    std::istream &in_;
    std::string pending_;                 // a "\n" line that may hold several "\r" lines
    std::size_t at_ = std::string::npos;  // where its next line starts; npos: read another
};

// Throws Error unless kMinRate <= rate <= kMaxRate; `what` names the rate's source.
void check_rate(double rate, const std::string &what);

// Microvolts per unit of a channel's physical unit ("uV", "mV", "V", "nV" or those words
// spelt out; blank: microvolts), 0 for a unit that is not a voltage.
double microvolts_per_unit(const std::string &unit);

// A sample the library can analyse: finite and within +-1 V (larger values are glitches
// of the export, and their squares overflow).
bool usable_sample(double microvolts);
constexpr double kMaxMicrovolts = 1e6;

// Throws Error when the recording has no samples, or too few to give one at 250 Hz.
void check_length(const Recording &rec);

// The message for a gap that cannot be filled, at `where` (a line and column, a record).
std::string gap_error(const std::string &path, const std::string &where, long max_gap);

// Longest recording replayed, in samples per channel at 250 Hz: a week, the same for every
// format and source rate; the reports keep about 40 bytes of every window (300 kB an hour).
constexpr std::size_t kMaxSamples = 7u * 24u * 3600u * 250u;

}  // namespace replay

#endif
