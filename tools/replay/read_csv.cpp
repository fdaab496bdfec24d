// CSV of microvolts: an optional header naming the columns, one sample per row. Read as
// spreadsheets save it: a byte-order mark, CRLF line ends, ',' ';' or tab separators, quoted
// fields, and decimal commas when the separator is ';'.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "input.h"
#include "utf8.h"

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

// Whole field as a number (surrounding spaces allowed), in the C locale's form; with a ';'
// separator a decimal comma is read as the point.
bool parse_number(std::string field, char sep, double &value) {
    if (sep == ';' && field.find('.') == std::string::npos) {
        std::size_t comma = field.find(',');
        if (comma != std::string::npos) field[comma] = '.';
    }
    const char *s = field.c_str();
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '\0') return false;
    char *end = nullptr;
    value = std::strtod(s, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end == field.c_str() + field.size();  // nothing after the number, a NUL included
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

}  // namespace

Recording read_csv(const std::string &path, const InputOptions &options) {
    if (options.rate != 0) check_rate(options.rate, "rate");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    Recording rec;
    rec.path = path;
    rec.format = "CSV";
    GapFiller channel[2] = {GapFiller(options.fill_gaps), GapFiller(options.fill_gaps)};
    TimeSpan span;
    std::string line;
    long number = 0;
    bool first = true;
    char sep = ',';
    int chosen[2] = {0, 1};
    int time = -1;
    std::string time_name;  // as the messages name the time column
    LineReader lines(in);
    while (lines.next(line)) {
        ++number;
        if (number == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        if (first) {
            first = false;
            sep = separator_of(line);
            std::vector<std::string> fields = split(line, sep);
            double v;
            bool header = false;
            for (const std::string &f : fields) header = header || !parse_number(f, sep, v);
            if (header) {
                choose_channels(fields, options, path, chosen);
                rec.labels[0] = utf8_text(fields[static_cast<std::size_t>(chosen[0])]);
                rec.labels[1] = utf8_text(fields[static_cast<std::size_t>(chosen[1])]);
                time = time_column(fields);
                if (time >= 0)
                    time_name = "\"" + fields[static_cast<std::size_t>(time)] + "\" (column " +
                                std::to_string(time + 1) + ")";
                continue;
            }
            if (!options.channels[0].empty())
                throw Error(path + ": --channels needs a header line naming the columns");
            if (fields.size() < 2)
                throw Error(path + ":" + std::to_string(number) +
                            ": expected two columns of microvolts");
            rec.labels[0] = "column 1";
            rec.labels[1] = "column 2";
        }
        std::vector<std::string> fields = split(line, sep);
        for (int c = 0; c < 2; ++c) {
            std::size_t col = static_cast<std::size_t>(chosen[c]);
            std::string where = std::to_string(number) + ": column " + std::to_string(col + 1);
            double v = std::nan("");  // an empty or absent cell is a missing sample
            if (col < fields.size() && !fields[col].empty() && !parse_number(fields[col], sep, v))
                throw Error(path + ":" + where + " is not a number");
            if (!channel[c].add(v)) throw Error(gap_error(path, where, options.fill_gaps));
        }
        double t;
        std::size_t ti = static_cast<std::size_t>(time);
        if (time >= 0 && ti < fields.size() && parse_number(fields[ti], sep, t) && std::isfinite(t))
            span.add(t, channel[0].size());
        else if (time >= 0 && options.rate == 0)
            throw Error(path + ":" + std::to_string(number) + ": the time column " + time_name +
                        " is not a finite number of seconds (--rate gives the rate)");
        if (channel[0].size() > kMaxSamples) throw Error(path + ": recording too long to replay");
    }
    if (in.bad()) throw Error(path + ": read error");
    rec.source_rate = source_rate(path, options.rate, span, time_name, rec.warnings);
    rec.rate_from_time = options.rate == 0 && span.rate() > 0;
    finish_channels(rec, channel);
    return rec;
}

}  // namespace replay
