// CSV of microvolts: an optional header naming the columns, one sample per row. Read as
// spreadsheets save it: a byte-order mark, CRLF line ends, ',' ';' or tab separators, quoted
// fields, and decimal commas when the separator is ';'.
#include <cmath>

#include "reading/channels.h"
#include "reading/readers.h"
#include "reading/table_text.h"
#include "reading/time_span.h"
#include "reading/utf8.h"

namespace replay {

namespace {

// Names of a time column in seconds, compared ignoring case.
const char *const kTimeColumns[] = {"timestamps", "timestamp", "time", "t", "time_s"};

int time_column(const std::vector<std::string> &fields) {
    for (const char *name : kTimeColumns) {
        int i = find_label(fields, name);
        if (i >= 0) return i;
    }
    return -1;
}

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

// The time of a row, when it is a finite number.
bool row_time(const std::string &line, char sep, int time, double &t) {
    std::string field;
    return field_at(line, sep, static_cast<std::size_t>(time), field) &&
           parse_number(field, sep, t) && std::isfinite(t);
}

// The time column's span over the rows after the header, each row's time read: a first
// pass, as the rate must be known before the first sample is resampled. With `refuse` (the
// column's name, when it gives the rate) a cell that is not a finite number is an error.
TimeSpan time_span(TableLines &lines, char sep, int time, const std::string &refuse) {
    TimeSpan span;
    std::string line;
    std::size_t rows = 0;
    double t;
    while (lines.next(line)) {
        ++rows;
        if (row_time(line, sep, time, t))
            span.add(t, rows);
        else if (!refuse.empty())
            throw Error(lines.path() + ":" + std::to_string(lines.number()) + ": the time column " +
                        refuse + " is not a finite number of seconds (--rate gives the rate)");
    }
    return span;
}

// The span of a time column whose every cell is a finite number (the second pass checks
// them) from its first and last rows alone, read without splitting the rows between. False
// when the first or the last row has no finite time: then every row must be read.
bool quick_span(TableLines &lines, char sep, int time, TimeSpan &span) {
    std::string line, first, last;
    std::size_t rows = 0;
    while (lines.next(line))
        if (++rows == 1)
            first = line;
        else
            last.swap(line);
    if (rows == 0) return true;
    double t_first, t_last;
    if (!row_time(first, sep, time, t_first) || (rows > 1 && !row_time(last, sep, time, t_last)))
        return false;
    span.add(t_first, 1);
    if (rows > 1) span.add(t_last, rows);
    return true;
}

}  // namespace

void read_csv(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress) {
    if (options.rate != 0) check_rate(options.rate, "rate");
    TableLines lines(path);
    rec.format = "CSV";
    std::string line;
    char sep = ',';
    int chosen[2] = {0, 1};
    int time = -1;
    std::string time_name;  // as the messages name the time column
    bool header = false;
    if (lines.next(line)) {
        sep = separator_of(line, ',');
        std::vector<std::string> fields = split(line, sep);
        double v;
        // A header has a cell that is not a number; empty cells (a row ended by a
        // separator) are missing samples, not names.
        for (const std::string &f : fields)
            header = header || (!f.empty() && !parse_number(f, sep, v));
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
    if (rate_from_column && !quick_span(lines, sep, time, span)) {
        lines.rewind();
        lines.next(line);  // the header
        span = time_span(lines, sep, time, time_name);
    }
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
