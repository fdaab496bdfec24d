// Small XDF files for the tests, written chunk by chunk: the "XDF:" mark, then chunks of a
// length (a width byte of 1, 4 or 8 and the value, little-endian), a 2-byte tag and the
// content. Samples are written from doubles in the stream's format.
#ifndef REPLAY_TEST_SUPPORT_XDF_WRITER_H
#define REPLAY_TEST_SUPPORT_XDF_WRITER_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace xdftest {

struct Stream {
    std::uint32_t id;
    std::string name, type, format;  // format: float32, double64, int8 .. int64, string
    double rate;                     // nominal; 0: irregular
    std::vector<std::string> labels;
    std::string unit;  // of every channel
    // The header's texts for the count and the rate, when not written from the fields above.
    std::string channel_count = "", nominal_srate = "";
};

class Writer {
  public:
    Writer() : bytes_("XDF:") {
        chunk(1, "<?xml version=\"1.0\"?><info><version>1.0</version></info>");
    }

    void header(const Stream &s) {
        std::string xml =
            "<?xml version=\"1.0\"?><info><name>" + s.name + "</name><type>" + s.type +
            "</type><channel_count>" +
            (s.channel_count.empty() ? std::to_string(s.labels.size()) : s.channel_count) +
            "</channel_count><nominal_srate>" +
            (s.nominal_srate.empty() ? number(s.rate) : s.nominal_srate) +
            "</nominal_srate><channel_format>" + s.format + "</channel_format><desc><channels>";
        for (const std::string &l : s.labels)
            xml += "<channel><label>" + l + "</label><unit>" + s.unit +
                   "</unit><type>EEG</type></channel>";
        xml += "</channels></desc></info>";
        chunk(2, id(s.id) + xml);
    }

    // rows[k] has one value per channel; a NaN stamp writes the sample without one. The
    // chunk's count is `claimed` when given.
    void samples(const Stream &s, const std::vector<std::vector<double>> &rows,
                 const std::vector<double> &stamps, std::size_t claimed = SIZE_MAX) {
        std::string c = id(s.id) + count(claimed == SIZE_MAX ? rows.size() : claimed);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (std::isnan(stamps[k])) {
                c += '\0';
            } else {
                c += '\x08';
                c += le(bits(stamps[k]), 8);
            }
            for (double v : rows[k]) c += value(s.format, v);
        }
        chunk(3, c);
    }

    void strings(const Stream &s, const std::vector<std::string> &values, double stamp) {
        std::string c = id(s.id) + count(values.size());
        for (const std::string &v : values) c += '\x08' + le(bits(stamp), 8) + count(v.size()) + v;
        chunk(3, c);
    }

    void clock_offset(const Stream &s, double at, double offset) {
        chunk(4, id(s.id) + le(bits(at), 8) + le(bits(offset), 8));
    }
    void boundary() { chunk(5, std::string(16, '\x5A')); }
    void footer(const Stream &s) {
        chunk(6, id(s.id) + "<?xml version=\"1.0\"?><info><writer>test</writer></info>");
    }

    const std::string &bytes() const { return bytes_; }
    // Bytes written so far: where the next chunk starts.
    std::size_t size() const { return bytes_.size(); }
    void save(const std::string &path) const { std::ofstream(path, std::ios::binary) << bytes_; }

    // The fields chunks are made of, for callers that build chunks of their own.
    static std::string le(std::uint64_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    }
    static std::uint64_t bits(double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static std::string number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    static std::string id(std::uint32_t v) { return le(v, 4); }
    // A count: 1 byte wide when it fits, else 4 bytes.
    static std::string count(std::size_t n) {
        return n < 256 ? '\x01' + le(n, 1) : '\x04' + le(n, 4);
    }
    static std::string value(const std::string &format, double v) {
        if (format == "float32") {
            float f = static_cast<float>(v);
            std::uint32_t b;
            std::memcpy(&b, &f, sizeof b);
            return le(b, 4);
        }
        if (format == "double64") return le(bits(v), 8);
        const int width = format == "int8" ? 1 : format == "int16" ? 2 : format == "int32" ? 4 : 8;
        return le(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), width);
    }
    // Lengths of 1, 4 and 8 bytes in turn, as writers choose them by size.
    void chunk(std::uint16_t tag, const std::string &content) {
        const std::uint64_t length = content.size() + 2;
        const int width = length < 256 ? 1 : (++chunks_ % 2 ? 4 : 8);
        bytes_ += static_cast<char>(width) + le(length, width) + le(tag, 2) + content;
    }

  private:
    std::string bytes_;
    int chunks_ = 0;
};

}  // namespace xdftest

#endif
