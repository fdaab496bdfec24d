// XDF recordings of streamed samples, read chunk by chunk (a length, a tag, a payload): a
// first pass over the stream headers (XML, read with pugixml) chooses the stream, a second
// decodes its samples as they come and skips every other chunk, so memory does not grow with
// the file. An irregular stream's rate takes one more pass, over its time stamps.
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "reading/channels.h"
#include "reading/readers.h"
#include "reading/text.h"
#include "reading/time_span.h"
#include "reading/units.h"

namespace replay {

namespace {

enum Tag : std::uint16_t { kFileHeader = 1, kStreamHeader = 2, kSamples = 3 };
constexpr std::uint64_t kMaxXmlBytes = 16u << 20;  // a stream header is a few kilobytes
constexpr int kMaxChannels = 65536;
constexpr double kDropped = 1.5;  // periods after the previous sample that mean a drop

// Little-endian fields of one file, each read checked against the end of its chunk.
class ChunkReader {
  public:
    explicit ChunkReader(const std::string &path) : path_(path), in_(path, std::ios::binary) {
        if (!in_) throw Error(path + ": cannot open file: " + std::strerror(errno));
        char magic[4] = {};
        in_.read(magic, 4);
        if (std::memcmp(magic, "XDF:", 4) != 0) throw error("no XDF: mark at the start");
        in_.seekg(0, std::ios::end);
        size_ = in_.tellg();
        in_.seekg(4);
    }
    // Starts the next chunk: its tag, or false at the end of the file.
    bool next(std::uint16_t &tag) {
        skip(left_);
        if (in_.peek() == std::char_traits<char>::eof()) return false;
        left_ = 9;  // the longest length field and its width byte
        std::uint64_t length = varlen();
        if (length < 2) throw error("chunk shorter than its tag");
        left_ = length;
        tag = static_cast<std::uint16_t>(le(2));
        return true;
    }
    void bytes(void *to, std::uint64_t n) {
        if (n > left_) throw error("chunk ends inside a field");
        in_.read(static_cast<char *>(to), static_cast<std::streamsize>(n));
        if (static_cast<std::uint64_t>(in_.gcount()) != n) throw error("file ends inside a chunk");
        left_ -= n;
    }
    std::uint64_t le(int n) {
        unsigned char b[8];
        bytes(b, static_cast<std::uint64_t>(n));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }
    // A count or length: one byte giving its width (1, 4 or 8), then the value.
    std::uint64_t varlen() {
        int width = static_cast<int>(le(1));
        if (width != 1 && width != 4 && width != 8)
            throw error("length field of width " + std::to_string(width));
        return le(width);
    }
    double float64() {
        std::uint64_t bits = le(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string rest() {
        if (left_ > kMaxXmlBytes)
            throw error("stream header of " + std::to_string(left_) + " bytes");
        std::string s(static_cast<std::size_t>(left_), '\0');
        bytes(&s[0], left_);
        return s;
    }
    void skip(std::uint64_t n) {
        if (n > left_) throw error("chunk ends inside a field");
        in_.seekg(static_cast<std::streamoff>(n), std::ios::cur);
        if (!in_) throw error("file ends inside a chunk");
        left_ -= n;
    }
    // The share of the file read so far.
    double share() {
        const std::streamoff at = in_.tellg();
        return size_ > 0 ? static_cast<double>(at) / static_cast<double>(size_) : 1.0;
    }
    Error error(const std::string &what) const {
        return Error(path_ + ": not a readable XDF file (" + what + ")");
    }

  private:
    std::string path_;
    std::ifstream in_;
    std::uint64_t left_ = 0;
    std::streamoff size_ = 0;
};

struct Stream {
    std::uint32_t id = 0;
    std::string name, type, format;
    int channels = 0;
    double nominal_rate = 0;  // 0: irregular
    std::vector<std::string> labels, units;
};

Stream parse_header(std::uint32_t id, const std::string &xml, const ChunkReader &r) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) throw r.error("stream header is not XML");
    pugi::xml_node info = doc.child("info");
    Stream s;
    s.id = id;
    s.name = info.child_value("name");
    s.type = info.child_value("type");
    s.format = info.child_value("channel_format");
    s.channels = std::atoi(info.child_value("channel_count"));
    s.nominal_rate = std::strtod(info.child_value("nominal_srate"), nullptr);
    if (s.channels < 1 || s.channels > kMaxChannels || !(s.nominal_rate >= 0))
        throw r.error("stream " + std::to_string(id) + " has a bad channel count or rate");
    for (pugi::xml_node c : info.child("desc").child("channels").children("channel")) {
        s.labels.push_back(c.child_value("label"));
        s.units.push_back(c.child_value("unit"));
    }
    s.labels.resize(static_cast<std::size_t>(s.channels));
    s.units.resize(static_cast<std::size_t>(s.channels));
    return s;
}

bool is_eeg(const Stream &s) { return same_ignoring_case(s.type, "EEG") && s.channels >= 2; }

// Bytes of one value, 0 for strings.
int value_bytes(const std::string &format) {
    if (format == "float32" || format == "int32") return 4;
    if (format == "double64" || format == "int64") return 8;
    if (format == "int16") return 2;
    if (format == "int8") return 1;
    return 0;
}

// One value of a numeric format, exactly.
double decode(std::uint64_t bits, const std::string &format) {
    if (format == "float32") {
        std::uint32_t b = static_cast<std::uint32_t>(bits);
        float v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
    if (format == "double64") {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    int width = 8 * value_bytes(format);
    if (width < 64 && (bits >> (width - 1)) & 1) bits |= ~std::uint64_t{0} << width;  // sign
    return static_cast<double>(static_cast<std::int64_t>(bits));
}

// The least-squares line of the time stamps against the samples' positions (a dropped
// sample keeps its place), updated one stamp at a time in the numerically stable form.
class StampLine {
  public:
    void add(double x, double t) {
        ++n_;
        const double dx = x - mean_x_;
        mean_x_ += dx / n_;
        mean_t_ += (t - mean_t_) / n_;
        m2_ += dx * (x - mean_x_);
        c_ += dx * (t - mean_t_);
        last_ = t;
    }
    // The fitted stamp at position x; the last stamp until two are known.
    double at(double x) const { return n_ < 2 ? last_ : mean_t_ + c_ / m2_ * (x - mean_x_); }

  private:
    double n_ = 0, mean_x_ = 0, mean_t_ = 0, m2_ = 0, c_ = 0, last_ = 0;
};

// The chosen stream's samples as they come: dropped samples found from the stamps, both
// channels on to the replay's channel stream.
class StreamReader {
  public:
    StreamReader(const std::string &path, const Stream &s, const int chosen[2],
                 const double scale[2], long fill_gaps, ChannelSink &out)
        : path_(path),
          s_(s),
          out_(out),
          period_(s.nominal_rate > 0 ? 1.0 / s.nominal_rate : 0),
          fill_gaps_(fill_gaps) {
        for (int c = 0; c < 2; ++c) {
            chosen_[c] = chosen[c];
            scale_[c] = scale[c];
        }
    }
    void add(double stamp, bool stamped, const std::vector<double> &values) {
        if (!stamped || !std::isfinite(stamp)) stamp = count_ == 0 ? 0 : last_ + period_;
        if (count_ == 0) first_ = stamp;
        if (count_ > 0 && period_ > 0) fill_drop(stamp);
        for (int c = 0; c < 2; ++c)
            if (!out_.add(c, values[static_cast<std::size_t>(chosen_[c])] * scale_[c]))
                throw Error(gap_error(path_,
                                      " stream \"" + s_.name + "\" sample " +
                                          std::to_string(count_ + 1) + ", channel \"" +
                                          s_.labels[static_cast<std::size_t>(chosen_[c])] + "\"",
                                      fill_gaps_));
        line_.add(position_, stamp);
        position_ += 1;
        last_ = stamp;
        ++count_;
    }

  private:
    // Samples dropped before the one stamped `stamp` enter the stream as missing.
    void fill_drop(double stamp) {
        const double after = stamp - line_.at(position_ - 1);
        if (!(after > kDropped * period_)) return;
        const double lost = std::max(1.0, std::floor(after / period_ + 0.5) - 1);
        for (double k = 0; k < lost; k += 1) {
            bool ok = out_.add(0, std::nan("")) && out_.add(1, std::nan(""));
            if (!ok) {
                char at[64];
                std::snprintf(at, sizeof at, "%.3f", line_.at(position_ - 1) - first_);
                throw Error(path_ + ": stream \"" + s_.name + "\": " + rate_text(lost) +
                            " samples dropped after " + at +
                            " s (--fill-gaps N fills gaps of up to N samples)");
            }
        }
        position_ += lost;
    }

    std::string path_;
    const Stream &s_;
    ChannelSink &out_;
    int chosen_[2];
    double scale_[2];
    double period_;
    long fill_gaps_;
    StampLine line_;
    double position_ = 0, first_ = 0, last_ = 0;
    std::size_t count_ = 0;
};

// One samples chunk of the stream, each sample to `add(stamp, stamped, values)`.
template <class Add>
void read_samples(ChunkReader &r, const Stream &s, Add add) {
    const int width = value_bytes(s.format);
    std::uint64_t n = r.varlen();
    std::vector<double> values(static_cast<std::size_t>(s.channels));
    for (std::uint64_t k = 0; k < n; ++k) {
        int stamp_bytes = static_cast<int>(r.le(1));
        if (stamp_bytes != 0 && stamp_bytes != 8)
            throw r.error("time stamp of " + std::to_string(stamp_bytes) + " bytes");
        double stamp = stamp_bytes ? r.float64() : 0;
        for (double &v : values) v = decode(r.le(width), s.format);
        add(stamp, stamp_bytes != 0, values);
    }
}

// Every samples chunk of the stream in file order; `progress` hears the share of the file.
template <class Add>
void each_sample(const std::string &path, const Stream &s, const Progress &progress, Add add) {
    ChunkReader r(path);
    std::uint16_t tag;
    while (r.next(tag)) {
        if (tag != kSamples || static_cast<std::uint32_t>(r.le(4)) != s.id) continue;
        read_samples(r, s, add);
        if (progress) progress(r.share());
    }
}

std::string stream_list(const std::vector<Stream> &streams) {
    std::string list;
    for (const Stream &s : streams)
        list += (list.empty() ? "" : ", ") + ("\"" + s.name + "\" (" + s.type + ", " +
                                              std::to_string(s.channels) + " channels)");
    return list.empty() ? "none" : list;
}

// The stream to replay, from the stream headers alone.
Stream choose_stream(const std::string &path, const InputOptions &options) {
    ChunkReader r(path);
    std::vector<Stream> streams;
    std::uint16_t tag;
    bool first = true;
    while (r.next(tag)) {
        if (first && tag != kFileHeader) throw r.error("first chunk is no file header");
        first = false;
        if (tag != kStreamHeader) continue;
        std::uint32_t id = static_cast<std::uint32_t>(r.le(4));
        streams.push_back(parse_header(id, r.rest(), r));
        const Stream &s = streams.back();
        if (options.stream.empty() ? is_eeg(s) : s.name == options.stream) return s;
    }
    throw Error(path + ": " +
                (options.stream.empty() ? std::string("no EEG stream of two channels or more")
                                        : "no stream named \"" + options.stream + "\"") +
                "; streams: " + stream_list(streams));
}

}  // namespace

void read_xdf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress) {
    const Stream s = choose_stream(path, options);
    if (value_bytes(s.format) == 0)
        throw Error(path + ": stream \"" + s.name + "\" holds " + s.format +
                    " values, not samples");
    int chosen[2];
    choose_channels(s.labels, options, path + ": stream \"" + s.name + "\"", chosen);
    double scale[2];
    for (int c = 0; c < 2; ++c) {
        std::size_t i = static_cast<std::size_t>(chosen[c]);
        rec.labels[c] = s.labels[i];
        scale[c] = microvolts_per_unit(s.units[i]);
        if (scale[c] == 0)
            throw Error(path + ": channel \"" + s.labels[i] + "\" is in \"" + s.units[i] +
                        "\", not a voltage");
    }
    rec.format = "XDF \"" + s.name + "\"";
    rec.source_rate = s.nominal_rate;
    if (s.nominal_rate == 0) {  // irregular: samples per second between the first and last
        TimeSpan span;          // stamps, from a pass of their own
        std::size_t count = 0;
        each_sample(path, s, nullptr, [&](double stamp, bool stamped, const std::vector<double> &) {
            if (stamped && std::isfinite(stamp)) span.add(stamp, count);
            ++count;
        });
        rec.source_rate = span.rate();
        if (rec.source_rate == 0)
            throw Error(path + ": stream \"" + s.name +
                        "\" has no nominal rate and too few time stamps to give one");
        rec.rate_from_time = true;
    }
    check_rate(rec.source_rate, path + ": stream \"" + s.name + "\"");
    out.start(rec.source_rate, rec.source_rate);
    StreamReader reader(path, s, chosen, scale, options.fill_gaps, out);
    each_sample(path, s, progress,
                [&reader](double stamp, bool stamped, const std::vector<double> &values) {
                    reader.add(stamp, stamped, values);
                });
}

}  // namespace replay
