// Reading recordings: frame logs, CSV of microvolts, EDF/EDF+/BDF, XDF.
#ifndef REPLAY_READING_INPUT_H
#define REPLAY_READING_INPUT_H

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "reading/channel_sink.h"
#include "reading/recording.h"

namespace replay {

struct InputOptions {
    std::optional<Layout> layout;  // of frame logs; empty: from the log's header, else main
    std::string channels[2];       // labels or column names; empty: the default frontal pair
    double rate = 0;               // of CSV input; 0: from its time column, else kRate
    std::string format;            // "frames", "csv", "edf"; empty: detect
    long fill_gaps = 0;            // longest run of unusable samples filled; 0: none
    std::string stream;            // of XDF files: the stream's name; empty: the first EEG one
};

// "edf", "xdf", "frames", "csv" or "" from the first bytes and the extension. Throws Error
// when the file cannot be read.
std::string detect_format(const std::string &path);

// Whether the file name ends in an extension of the recordings the readers take ("edf",
// "bdf", "rec", "xdf", "csv", "tsv", "txt", "log"; ignoring case): those a folder search takes.
bool has_recording_extension(const std::string &path);

// The file name of a path, without its folder.
std::string file_name(const std::string &path);

// The readers of each format, behind stream_recording.
void read_frame_log(const std::string &path, std::optional<Layout> layout, Recording &rec,
                    ChannelSink &out, const Progress &progress);
void read_csv(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);
void read_edf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);
void read_xdf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress);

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

// Throws Error when the recording has no samples, or too few to give one at 250 Hz.
void check_length(const Recording &rec);

// The message for a gap that cannot be filled, at `where` (a line and column, a record).
std::string gap_error(const std::string &path, const std::string &where, long max_gap);

// Seconds since 1970-01-01 of a date and time of day (proleptic Gregorian, no time zone).
double civil_seconds(int year, int month, int day, int hour, int minute, double second);

// The error for a recording longer than kMaxSamples at 250 Hz.
Error too_long(const std::string &path);

}  // namespace replay

#endif
