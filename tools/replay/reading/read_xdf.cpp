// XDF recordings of streamed samples, read chunk by chunk (a length, a tag, a payload): a
// first pass over the stream headers (XML, read with pugixml) chooses the stream, a second
// decodes its samples as they come and skips every other chunk, so memory does not grow with
// the file. An irregular stream's rate takes one more pass, over its time stamps. A regular
// stream's samples pass its stamp clock, which finds the samples it lost. Clock offset
// chunks (the recording machine's clock against the stream's) are not applied: gaps are
// judged on the stream's own clock, and the replay's time is the sample count.
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "reading/channels.h"
#include "reading/readers.h"
#include "reading/stamp_clock.h"
#include "reading/text.h"
#include "reading/time_span.h"
#include "reading/units.h"

namespace replay {

namespace {

enum Tag : std::uint16_t { kFileHeader = 1, kStreamHeader = 2, kSamples = 3 };
constexpr std::uint64_t kMaxXmlBytes = 16u << 20;  // a stream header is a few kilobytes
constexpr std::uint64_t kMaxChannels = 65536;

// The value of n little-endian bytes.
std::uint64_t little_endian(const unsigned char *p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Little-endian fields of one file, each read checked against the end of its chunk. The
// file is read a block at a time and fields are decoded from memory; chunks of other
// streams are skipped by seeking.
class ChunkReader {
  public:
    explicit ChunkReader(const std::string &path)
        : path_(path), in_(path, std::ios::binary), buffer_(kBlock) {
        if (!in_) throw Error(path + ": cannot open file: " + std::strerror(errno));
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
        in_.seekg(0);
        left_ = 4;
        if (size_ < 4 || std::memcmp(take(4), "XDF:", 4) != 0)
            throw error("no XDF: mark at the start");
    }
    // Starts the next chunk: its tag, or false at the end of the file.
    bool next(std::uint16_t &tag) {
        skip(left_);
        if (at_ == end_ && read_ == size_) return false;
        chunk_at_ = offset();
        left_ = 9;  // the longest length field and its width byte
        const std::uint64_t length = varlen();
        if (length < 2) throw error("shorter than its tag");
        if (length > size_ - offset()) throw error("file ends inside the chunk");
        left_ = length;
        tag = static_cast<std::uint16_t>(le(2));
        return true;
    }
    // The next n bytes of the chunk, valid until the next read.
    const unsigned char *take(std::uint64_t n) {
        if (n > left_) throw error("ends inside a field");
        if (end_ - at_ < n) fill(static_cast<std::size_t>(n));
        const unsigned char *p = buffer_.data() + at_;
        at_ += static_cast<std::size_t>(n);
        left_ -= n;
        return p;
    }
    std::uint64_t le(int n) { return little_endian(take(static_cast<std::uint64_t>(n)), n); }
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
        const std::size_t n = static_cast<std::size_t>(left_);
        const unsigned char *p = take(n);
        return std::string(reinterpret_cast<const char *>(p), n);
    }
    void skip(std::uint64_t n) {
        if (n > left_) throw error("ends inside a field");
        left_ -= n;
        if (n <= end_ - at_) {
            at_ += static_cast<std::size_t>(n);
            return;
        }
        read_ += n - (end_ - at_);  // within the file: next() checked the chunk's length
        at_ = end_ = 0;
        in_.seekg(static_cast<std::streamoff>(read_));
    }
    std::uint64_t left() const { return left_; }
    std::uint64_t chunk_at() const { return chunk_at_; }
    // The share of the file read so far.
    double share() const {
        return size_ > 0 ? static_cast<double>(offset()) / static_cast<double>(size_) : 1.0;
    }
    Error error(const std::string &what) const {
        const std::string place = chunk_at_ == kNoChunk
                                      ? std::string()
                                      : "chunk at byte " + std::to_string(chunk_at_) + ": ";
        return Error(path_ + ": not a readable XDF file (" + place + what + ")");
    }

  private:
    static constexpr std::size_t kBlock = 1u << 16;
    static constexpr std::uint64_t kNoChunk = ~std::uint64_t{0};

    std::uint64_t offset() const { return read_ - (end_ - at_); }
    // At least n bytes in the buffer (n is at most a sample or a stream header).
    void fill(std::size_t n) {
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        if (buffer_.size() < n) buffer_.resize(n);
        const std::uint64_t want = std::min<std::uint64_t>(buffer_.size() - end_, size_ - read_);
        in_.read(reinterpret_cast<char *>(buffer_.data() + end_),
                 static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(in_.gcount());
        end_ += got;
        read_ += got;
        if (end_ < n) throw error("file ends inside the chunk");
    }

    std::string path_;
    std::ifstream in_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0, end_ = 0;  // the bytes of buffer_ not yet taken
    std::uint64_t read_ = 0;        // bytes of the file read into buffer_ or skipped
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;  // of the chunk
    std::uint64_t chunk_at_ = kNoChunk;
};

enum class Kind { float32, double64, int8, int16, int32, int64, text };

struct Stream {
    std::uint32_t id = 0;
    std::uint64_t header_at = 0;  // its header chunk's place in the file
    std::string name, type, format;
    Kind kind = Kind::text;
    int channels = 0;
    double nominal_rate = 0;  // 0: irregular
    std::vector<std::string> labels, units;
};

Kind kind_of(const std::string &format) {
    static const std::pair<const char *, Kind> kKinds[] = {
        {"float32", Kind::float32}, {"double64", Kind::double64}, {"int8", Kind::int8},
        {"int16", Kind::int16},     {"int32", Kind::int32},       {"int64", Kind::int64}};
    for (const auto &k : kKinds)
        if (format == k.first) return k.second;
    return Kind::text;
}

// Bytes of one value, 0 for strings.
int value_bytes(Kind kind) {
    switch (kind) {
        case Kind::int8:
            return 1;
        case Kind::int16:
            return 2;
        case Kind::float32:
        case Kind::int32:
            return 4;
        case Kind::double64:
        case Kind::int64:
            return 8;
        case Kind::text:
            break;
    }
    return 0;
}

// One value of a numeric format, exactly.
double decode(const unsigned char *p, Kind kind) {
    const int width = value_bytes(kind);
    std::uint64_t bits = little_endian(p, width);
    if (kind == Kind::float32) {
        std::uint32_t b = static_cast<std::uint32_t>(bits);
        float v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
    if (kind == Kind::double64) {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    if (width < 8 && (bits >> (8 * width - 1)) & 1) bits |= ~std::uint64_t{0} << (8 * width);
    return static_cast<double>(static_cast<std::int64_t>(bits));
}

// A header field for a message: quoted, and cut short when long.
std::string quoted(const std::string &text) {
    constexpr std::size_t kShown = 40;
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

// Decimal digits and nothing else (spaces around them aside).
bool whole_number(const std::string &text, std::uint64_t &v) {
    const std::string t = trimmed(text);
    const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) && r.ec == std::errc() &&
           r.ptr == t.data() + t.size();
}

// A finite decimal number of the C locale's form without a sign: no hexadecimal, no unit.
bool decimal_number(const std::string &text, double &v) {
    const std::string t = trimmed(text);
    const std::from_chars_result r =
        std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.') &&
           r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

Stream parse_header(std::uint32_t id, const std::string &xml, const ChunkReader &r) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!parsed) throw r.error("stream header is not XML");
    pugi::xml_node info = doc.child("info");
    Stream s;
    s.id = id;
    s.header_at = r.chunk_at();
    s.name = info.child_value("name");
    s.type = info.child_value("type");
    s.format = info.child_value("channel_format");
    s.kind = kind_of(s.format);
    const std::string stream = "stream " + std::to_string(id) + ": ";
    const std::string count = info.child_value("channel_count");
    std::uint64_t channels = 0;
    if (!whole_number(count, channels) || channels < 1 || channels > kMaxChannels)
        throw r.error(stream + "channel_count " + quoted(count) +
                      " is not a whole number from 1 to " + std::to_string(kMaxChannels));
    s.channels = static_cast<int>(channels);
    const std::string rate = info.child_value("nominal_srate");
    if (!decimal_number(rate, s.nominal_rate))
        throw r.error(stream + "nominal_srate " + quoted(rate) +
                      " is not a number of samples per second (0: irregular)");
    for (pugi::xml_node c : info.child("desc").child("channels").children("channel")) {
        s.labels.push_back(c.child_value("label"));
        s.units.push_back(c.child_value("unit"));
    }
    s.labels.resize(static_cast<std::size_t>(s.channels));
    s.units.resize(static_cast<std::size_t>(s.channels));
    return s;
}

Error second_header(const ChunkReader &r, std::uint32_t id) {
    return r.error("a second stream header with id " + std::to_string(id));
}

bool is_eeg(const Stream &s) { return same_ignoring_case(s.type, "EEG") && s.channels >= 2; }

// The chosen stream's samples as they come, both channels on to the replay's channel
// stream; samples its clock finds lost enter it as missing.
class StreamReader {
  public:
    StreamReader(const std::string &path, const Stream &s, const int chosen[2],
                 const double scale[2], long fill_gaps, ChannelSink &out)
        : path_(path),
          s_(s),
          out_(out),
          period_(s.nominal_rate > 0 ? 1.0 / s.nominal_rate : 0),
          fill_gaps_(fill_gaps),
          clock_(period_, [this](std::size_t samples, std::size_t missing, double after) {
              hand_on(samples, missing, after);
          }) {
        for (int c = 0; c < 2; ++c) {
            chosen_[c] = chosen[c];
            scale_[c] = scale[c];
        }
    }
    // A sample's stamp (NaN: none) and its values on the two channels.
    void add(double stamp, double v0, double v1) {
        held_.push_back(v0 * scale_[0]);
        held_.push_back(v1 * scale_[1]);
        if (period_ > 0)
            clock_.add(stamp);
        else
            hand_on(1, 0, 0);  // irregular: no clock to lose samples against
    }
    void finish() {
        if (period_ > 0) clock_.finish();
    }

  private:
    void hand_on(std::size_t samples, std::size_t missing, double after) {
        for (std::size_t k = 0; k < samples; ++k, ++count_)
            for (int c = 0; c < 2; ++c)
                if (!out_.add(c, held_[next_++])) throw bad_sample(c);
        for (std::size_t k = 0; k < missing; ++k)
            if (!(out_.add(0, std::nan("")) && out_.add(1, std::nan("")))) {
                char at[64];
                std::snprintf(at, sizeof at, "%.3f", after);
                throw Error(path_ + ": stream \"" + s_.name + "\": " +
                            rate_text(static_cast<double>(missing)) + " samples dropped after " +
                            at + " s (--fill-gaps N fills gaps of up to N samples)");
            }
        if (2 * next_ >= held_.size()) {
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(next_));
            next_ = 0;
        }
    }
    Error bad_sample(int c) const {
        return Error(gap_error(path_,
                               " stream \"" + s_.name + "\" sample " + std::to_string(count_ + 1) +
                                   ", channel \"" +
                                   s_.labels[static_cast<std::size_t>(chosen_[c])] + "\"",
                               fill_gaps_));
    }

    std::string path_;
    const Stream &s_;
    ChannelSink &out_;
    int chosen_[2];
    double scale_[2];
    double period_;
    long fill_gaps_;
    StampClock clock_;
    std::vector<double> held_;  // both channels of the samples the clock holds
    std::size_t next_ = 0;      // in held_, of the next sample handed on
    std::size_t count_ = 0;     // samples handed on
};

// One samples chunk of the stream, each sample to `add(stamp, v0, v1)` with the values of
// the channels `chosen` (a NaN stamp: none).
template <class Add>
void read_samples(ChunkReader &r, const Stream &s, const int chosen[2], Add add) {
    const std::size_t width = static_cast<std::size_t>(value_bytes(s.kind));
    const std::size_t row = width * static_cast<std::size_t>(s.channels);
    const std::size_t at[2] = {width * static_cast<std::size_t>(chosen[0]),
                               width * static_cast<std::size_t>(chosen[1])};
    const std::uint64_t n = r.varlen();
    for (std::uint64_t k = 0; k < n; ++k) {
        const int stamp_bytes = *r.take(1);
        if (stamp_bytes != 0 && stamp_bytes != 8)
            throw r.error("time stamp of " + std::to_string(stamp_bytes) + " bytes");
        const double stamp = stamp_bytes ? r.float64() : std::nan("");
        const unsigned char *values = r.take(row);
        add(stamp, decode(values + at[0], s.kind), decode(values + at[1], s.kind));
    }
    if (r.left() > 0)
        throw r.error(std::to_string(r.left()) + " bytes after its " + std::to_string(n) +
                      " samples");
}

// Every samples chunk of the stream in file order; `progress` hears the share of the file.
template <class Add>
void each_sample(const std::string &path, const Stream &s, const int chosen[2],
                 const Progress &progress, Add add) {
    ChunkReader r(path);
    std::uint16_t tag;
    while (r.next(tag)) {
        if (tag != kSamples && tag != kStreamHeader) continue;
        if (static_cast<std::uint32_t>(r.le(4)) != s.id) continue;
        if (tag == kStreamHeader) {
            if (r.chunk_at() != s.header_at) throw second_header(r, s.id);
            continue;
        }
        read_samples(r, s, chosen, add);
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
        for (const Stream &s : streams)
            if (s.id == id) throw second_header(r, id);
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
    if (value_bytes(s.kind) == 0)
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
        each_sample(path, s, chosen, nullptr, [&](double stamp, double, double) {
            if (std::isfinite(stamp)) span.add(stamp, count);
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
    each_sample(path, s, chosen, progress,
                [&reader](double stamp, double v0, double v1) { reader.add(stamp, v0, v1); });
    reader.finish();
}

}  // namespace replay
