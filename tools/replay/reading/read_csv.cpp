// CSV of microvolts: an optional header naming the columns, one sample per row. Read as
// spreadsheets save it: a byte-order mark, CRLF line ends, ',' ';' or tab separators, quoted
// fields, and decimal commas when the separator is ';'.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "reading/input.h"
#include "reading/utf8.h"

namespace replay {

namespace {

// Names of a time column in seconds, compared ignoring case.
const char *const kTimeColumns[] = {"timestamps", "timestamp", "time", "t", "time_s"};

// The field without the spaces around it and, when quoted, without its quotes ("" inside
// stands for one quote).
std::string unquoted(const std::string &field) {
    std::size_t b = field.find_first_not_of(" \t");
    std::size_t e = field.find_last_not_of(" \t");
    if (b == std::string::npos) return "";
    std::string f = field.substr(b, e - b + 1);
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return f;
    std::string inner;
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        inner += f[i];
        if (f[i] == '"' && f[i + 1] == '"') ++i;
    }
    return inner;
}

// Where the field starting at `pos` ends: the next separator outside double quotes (a field
// whose opening quote is never closed ends at the next separator).
std::size_t field_end(const std::string &line, std::size_t pos, char sep) {
    std::size_t q = line.find_first_not_of(" \t", pos);
    if (q != std::string::npos && line[q] == '"') {
        for (std::size_t i = q + 1; i < line.size(); ++i) {
            if (line[i] != '"') continue;
            if (i + 1 < line.size() && line[i + 1] == '"') {
                ++i;
                continue;
            }
            return std::min(line.find(sep, i), line.size());
        }
    }
    return std::min(line.find(sep, pos), line.size());
}

std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = field_end(line, pos, sep);
        fields.push_back(unquoted(line.substr(pos, end - pos)));
        if (end == line.size()) return fields;
        pos = end + 1;
    }
}

// Whole field as a number (surrounding spaces allowed), in the C locale's form.
bool parse_plain(const std::string &field, double &value) {
    // Most cells are a bare decimal number: from_chars reads those, correctly rounded like
    // strtod, so the value is the same; anything else (spaces, a sign, hexadecimal, a
    // non-finite word, an error) takes strtod's path.
    const char *begin = field.data(), *stop = begin + field.size();
    const std::from_chars_result r = std::from_chars(begin, stop, value);
    if (r.ec == std::errc() && r.ptr == stop && std::isfinite(value)) return true;
    const char *s = field.c_str();
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '\0') return false;
    char *end = nullptr;
    value = std::strtod(s, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end == stop;  // nothing after the number, a NUL included
}

// As parse_plain; with a ';' separator a decimal comma is read as the point.
bool parse_number(const std::string &field, char sep, double &value) {
    if (sep == ';' && field.find('.') == std::string::npos) {
        const std::size_t comma = field.find(',');
        if (comma != std::string::npos) {
            std::string pointed = field;
            pointed[comma] = '.';
            return parse_plain(pointed, value);
        }
    }
    return parse_plain(field, value);
}

// The separator of the first line: ';', else a tab, else ','; quoted names do not count.
char separator_of(const std::string &line) {
    std::string outside;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted) outside += c;
    }
    for (char c : {';', '\t', ','})
        if (outside.find(c) != std::string::npos) return c;
    return ',';
}

int time_column(const std::vector<std::string> &fields) {
    for (const char *name : kTimeColumns) {
        int i = find_label(fields, name);
        if (i >= 0) return i;
    }
    return -1;
}

// The time column's first and last finite values and the rows between them.
struct TimeSpan {
    bool any = false;
    double first = 0, last = 0;
    std::size_t first_row = 0, last_row = 0;
    void add(double t, std::size_t row) {
        if (!any) {
            first = t;
            first_row = row;
            any = true;
        }
        last = t;
        last_row = row;
    }
    // Samples per second over the span (exported times are often rounded to milliseconds,
    // so single steps say little); 0 without a span.
    double rate() const {
        if (!any || last_row == first_row || !(last > first)) return 0;
        return static_cast<double>(last_row - first_row) / (last - first);
    }
};

// The rate of the samples: the given one, else the time column's, else kRate. A time column
// that gives the rate must span a positive time (steps may go back or repeat within it:
// exported clocks jitter).
double source_rate(const std::string &path, double given, const TimeSpan &span,
                   const std::string &time_name, std::vector<std::string> &warnings) {
    if (given == 0 && !time_name.empty() && span.any) {
        if (span.last_row == span.first_row)
            throw Error(path + ": the time column " + time_name +
                        " has fewer than two values (--rate gives the rate)");
        if (!(span.last > span.first))
            throw Error(path + ": the time column " + time_name + " goes from " +
                        rate_text(span.first) + " s to " + rate_text(span.last) +
                        " s, not forward (--rate gives the rate)");
    }
    const double derived = span.rate();
    if (given > 0) {
        if (derived > 0 && std::fabs(given - derived) > 0.01 * derived)
            warnings.push_back(path + ": --rate " + rate_text(given) +
                               " disagrees with the time column (" + rate_text(derived) +
                               " samples per second)");
        return given;
    }
    if (derived == 0) return kRate;
    check_rate(derived, path + ": the time column (in seconds) gives a rate that");
    return derived;
}

// The lines that hold a header or samples, with their numbers: blank lines and comments
// skipped, a byte-order mark taken off.
class DataLines {
  public:
    explicit DataLines(const std::string &path) : path_(path), in_(path, std::ios::binary) {
        if (!in_) throw Error(path + ": cannot open file: " + std::strerror(errno));
        in_.seekg(0, std::ios::end);
        size_ = static_cast<double>(in_.tellg());
        in_.seekg(0);
        lines_.emplace(in_);
    }
    bool next(std::string &line) {
        while (lines_->next(line)) {
            ++number_;
            if (number_ == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
            std::size_t b = line.find_first_not_of(" \t");
            if (b != std::string::npos && line[b] != '#') return true;
        }
        if (in_.bad()) throw Error(path_ + ": read error");
        return false;
    }
    // From the first line again.
    void rewind() {
        in_.clear();
        in_.seekg(0);
        if (!in_) throw Error(path_ + ": cannot read the file a second time (not a regular file)");
        lines_.emplace(in_);
        number_ = 0;
    }
    const std::string &path() const { return path_; }
    long number() const { return number_; }
    double share() { return size_ > 0 ? static_cast<double>(in_.tellg()) / size_ : 1.0; }

  private:
    std::string path_;
    std::ifstream in_;
    std::optional<LineReader> lines_;
    long number_ = 0;
    double size_ = 0;
};

// The field at `index` of a line, as split() gives it; false when the line has fewer.
bool field_at(const std::string &line, char sep, std::size_t index, std::string &field) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index; ++i) {
        pos = field_end(line, pos, sep);
        if (pos == line.size()) return false;
        ++pos;
    }
    field = unquoted(line.substr(pos, field_end(line, pos, sep) - pos));
    return true;
}

// The time column's span over the rows after the header, each row's time read: a first
// pass, as the rate must be known before the first sample is resampled. With `refuse` (the
// column's name, when it gives the rate) a cell that is not a finite number is an error.
TimeSpan time_span(DataLines &lines, char sep, int time, const std::string &refuse) {
    TimeSpan span;
    std::string line, field;
    std::size_t rows = 0;
    double t;
    while (lines.next(line)) {
        ++rows;
        if (field_at(line, sep, static_cast<std::size_t>(time), field) &&
            parse_number(field, sep, t) && std::isfinite(t))
            span.add(t, rows);
        else if (!refuse.empty())
            throw Error(lines.path() + ":" + std::to_string(lines.number()) + ": the time column " +
                        refuse + " is not a finite number of seconds (--rate gives the rate)");
    }
    return span;
}

// The time of a row, when it is a finite number.
bool row_time(const std::string &line, char sep, int time, double &t) {
    std::string field;
    return field_at(line, sep, static_cast<std::size_t>(time), field) &&
           parse_number(field, sep, t) && std::isfinite(t);
}

// The row of `length` bytes at `start`, when it is not longer than a megabyte.
bool row_at(std::ifstream &in, long long start, long long length, std::string &row) {
    if (length > (1 << 20)) return false;
    row.resize(static_cast<std::size_t>(length));
    in.clear();
    in.seekg(start);
    return length == 0 || static_cast<bool>(in.read(&row[0], length));
}

// The span of a time column whose every cell is a finite number (the second pass checks
// them) from its first and last rows alone, the rows between counted by a scan for line
// ends ("\n", "\r\n" or a lone "\r", as the line reader splits them) that reads no field.
// False when the first or the last row has no finite time: then every row must be read.
bool quick_span(const std::string &path, long header_line, char sep, int time, TimeSpan &span) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    long number = 0;                                  // lines ended so far
    std::size_t rows = 0;                             // data rows among them after the header
    long long offset = 0;                             // of the block
    long long start = 0;                              // of the line being read
    long long first[2] = {-1, 0}, last[2] = {-1, 0};  // start and length of those rows
    bool in_line = false;                             // some of the line being read is behind
    bool classified = false, data = false, after_cr = false;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const char *const begin = block.data();
        const char *const end = begin + in.gcount();
        const char *p = begin;
        while (p < end) {
            if (after_cr) {  // "\r\n" is one line end
                after_cr = false;
                if (*p == '\n') {
                    ++p;
                    start = offset + (p - begin);
                    continue;
                }
            }
            in_line = true;
            while (!classified && p < end && (*p == ' ' || *p == '\t')) ++p;
            if (p == end) break;
            if (!classified) {
                classified = true;
                data = *p != '\n' && *p != '\r' && *p != '#';
            }
            const char *nl =
                static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char *cr = static_cast<const char *>(
                std::memchr(p, '\r', static_cast<std::size_t>((nl ? nl : end) - p)));
            const char *stop = cr ? cr : nl;
            if (!stop) break;  // the line goes on in the next block
            ++number;
            const long long stop_at = offset + (stop - begin);
            if (number > header_line && data) {
                long long *row = ++rows == 1 ? first : last;
                row[0] = start;
                row[1] = stop_at - start;
                if (rows == 1) last[0] = start, last[1] = stop_at - start;
            }
            after_cr = *stop == '\r';
            p = stop + 1;
            start = offset + (p - begin);
            in_line = classified = data = false;
        }
        offset += end - begin;
    }
    if (in.bad()) throw Error(path + ": read error");
    if (in_line && start < offset) {  // the last line has no end
        ++number;
        if (number > header_line && data) {
            long long *row = ++rows == 1 ? first : last;
            row[0] = start;
            row[1] = offset - start;
            if (rows == 1) last[0] = start, last[1] = offset - start;
        }
    }
    if (rows == 0) return true;
    std::string row;
    double t_first, t_last;
    if (!row_at(in, first[0], first[1], row) || !row_time(row, sep, time, t_first) ||
        !row_at(in, last[0], last[1], row) || !row_time(row, sep, time, t_last))
        return false;
    span.add(t_first, 1);
    if (rows > 1) span.add(t_last, rows);
    return true;
}

}  // namespace

void read_csv(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress) {
    if (options.rate != 0) check_rate(options.rate, "rate");
    DataLines lines(path);
    rec.format = "CSV";
    std::string line;
    char sep = ',';
    int chosen[2] = {0, 1};
    int time = -1;
    std::string time_name;  // as the messages name the time column
    bool header = false;
    if (lines.next(line)) {
        sep = separator_of(line);
        std::vector<std::string> fields = split(line, sep);
        double v;
        for (const std::string &f : fields) header = header || !parse_number(f, sep, v);
        if (header) {
            choose_channels(fields, options, path, chosen);
            rec.labels[0] = utf8_text(fields[static_cast<std::size_t>(chosen[0])]);
            rec.labels[1] = utf8_text(fields[static_cast<std::size_t>(chosen[1])]);
            time = time_column(fields);
            if (time >= 0)
                time_name = "\"" + fields[static_cast<std::size_t>(time)] + "\" (column " +
                            std::to_string(time + 1) + ")";
        } else {
            if (!options.channels[0].empty())
                throw Error(path + ": --channels needs a header line naming the columns");
            if (fields.size() < 2)
                throw Error(path + ":" + std::to_string(lines.number()) +
                            ": expected two columns of microvolts");
            rec.labels[0] = "column 1";
            rec.labels[1] = "column 2";
        }
    }
    // Given --rate, the time column only checks it (a warning, after the samples); else its
    // span gives the rate, and the second pass checks every row's time.
    TimeSpan span;
    const bool rate_from_column = time >= 0 && options.rate == 0;
    if (rate_from_column && !quick_span(path, lines.number(), sep, time, span))
        span = time_span(lines, sep, time, time_name);
    rec.source_rate = options.rate;
    if (options.rate == 0) {
        rec.source_rate = source_rate(path, 0, span, time_name, rec.warnings);
        rec.rate_from_time = span.rate() > 0;
    }
    out.start(rec.source_rate, rec.source_rate);

    lines.rewind();
    if (header) lines.next(line);
    std::size_t rows = 0;
    double t;
    while (lines.next(line)) {
        std::vector<std::string> fields = split(line, sep);
        for (int c = 0; c < 2; ++c) {
            std::size_t col = static_cast<std::size_t>(chosen[c]);
            auto where = [&] {
                return std::to_string(lines.number()) + ": column " + std::to_string(col + 1);
            };
            double v = std::nan("");  // an empty or absent cell is a missing sample
            if (col < fields.size() && !fields[col].empty() && !parse_number(fields[col], sep, v))
                throw Error(path + ":" + where() + " is not a number");
            if (!out.add(c, v)) throw Error(gap_error(path, where(), options.fill_gaps));
        }
        ++rows;
        const std::size_t ti = static_cast<std::size_t>(time);
        if (time >= 0 && ti < fields.size() && parse_number(fields[ti], sep, t) &&
            std::isfinite(t)) {
            if (!rate_from_column) span.add(t, rows);
        } else if (rate_from_column) {
            throw Error(path + ":" + std::to_string(lines.number()) + ": the time column " +
                        time_name + " is not a finite number of seconds (--rate gives the rate)");
        }
        if (progress && rows % 65536 == 0) progress(lines.share());
    }
    if (options.rate != 0) source_rate(path, options.rate, span, time_name, rec.warnings);
}

}  // namespace replay
