// Annotation files. EDF+ stores annotations as text in the bytes of its "EDF Annotations"
// signals (time-stamped annotation lists: +onset, \x15 duration, \x14 texts, \0), read here
// record by record from the file itself, so the same reader serves annotation-only hypnogram
// files and recordings whose header the EDF reader had to relax.
#include "scoring/annotations.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "reading/dates.h"
#include "reading/edf_header.h"
#include "reading/recording.h"
#include "reading/table_text.h"
#include "reading/text.h"

namespace replay {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A finite number of seconds in a field (spaces around it allowed; decimal commas with a
// ';' separator).
bool seconds_in(const std::string &field, char sep, double &v) {
    return parse_number(field, sep, v) && std::isfinite(v);
}

// The annotations of one annotation signal's bytes in one data record (`where` names it in
// the messages). A duration that is not a number reads as none; a negative one is refused,
// as in a table.
void parse_tals(const std::string &bytes, const std::string &where, Annotations &out) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\0', pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string tal = bytes.substr(pos, end - pos);
        pos = end + 1;
        std::size_t text = tal.find('\x14');
        if (tal.empty() || text == std::string::npos) continue;
        const std::string timing = tal.substr(0, text);
        std::size_t mark = timing.find('\x15');
        double onset, duration = 0;
        if (!seconds_in(timing.substr(0, mark), 0, onset)) continue;
        if (mark != std::string::npos && !seconds_in(timing.substr(mark + 1), 0, duration))
            duration = 0;
        if (duration < 0)
            throw Error(where + ": the annotation at " + excerpt(timing.substr(0, mark)) +
                        " s has a negative duration, " + excerpt(timing.substr(mark + 1)) + " s");
        for (std::size_t b = text + 1; b < tal.size();) {
            std::size_t e = tal.find('\x14', b);
            if (e == std::string::npos) e = tal.size();
            std::string description = tal.substr(b, e - b);
            if (!description.empty()) out.items.push_back({onset, duration, description});
            b = e + 1;
        }
    }
}

Annotations read_edf_annotations(const std::string &path, std::ifstream &in) {
    Annotations a;
    a.path = path;
    const EdfHeader header(in);
    const Error unreadable(path + ": not a readable EDF+ header");
    a.format = header.bdf() ? "BDF+" : "EDF+";
    const long bytes_per_sample = header.bdf() ? 3 : 2;
    const std::optional<long> header_bytes = header.number(kEdfHeaderBytes);
    std::optional<long> records = header.number(kEdfRecords);
    const long signals = header.signals();
    if (!header.complete() || !header_bytes || !records ||
        *header_bytes != static_cast<long>(kEdfFixedBytes) * (signals + 1))
        throw unreadable;
    long record_bytes = 0;
    std::vector<std::pair<long, long>> annotation_bytes;  // offset in the record, length
    for (long s = 0; s < signals; ++s) {
        const long count = header.number(kEdfSamplesPerRecord, s).value_or(-1);
        if (count < 0 || count > (1L << 24)) throw unreadable;
        const std::string label = trimmed(header.text(kEdfLabel, s));
        if (label == "EDF Annotations" || label == "BDF Annotations")
            annotation_bytes.emplace_back(record_bytes, count * bytes_per_sample);
        record_bytes += count * bytes_per_sample;
    }
    if (annotation_bytes.empty()) throw Error(path + ": an EDF file without annotations");
    if (record_bytes == 0) throw unreadable;
    // The records the file holds: all the header counts, or those it holds when the count is
    // -1 (not known when it was written).
    in.seekg(0, std::ios::end);
    const long size = static_cast<long>(in.tellg());
    const std::string cut = header.truncation(size);
    if (!cut.empty()) throw Error(path + ": " + cut);
    if (*records < 0) records = (size - *header_bytes) / record_bytes;
    for (long r = 0; r < *records; ++r)
        for (const auto &at : annotation_bytes) {
            std::string bytes(static_cast<std::size_t>(at.second), '\0');
            in.seekg(*header_bytes + r * record_bytes + at.first);
            in.read(&bytes[0], at.second);
            parse_tals(bytes, path + ": data record " + std::to_string(r + 1), a);
        }
    return a;
}

// The names a header gives each column.
const std::initializer_list<const char *> kOnsetNames = {"onset", "start", "onset_s", "start_s",
                                                         "time"},
                                          kDurationNames = {"duration", "dur", "duration_s",
                                                            "length"},
                                          kDescriptionNames = {"description", "label", "annotation",
                                                               "event", "type"};

int column(const std::vector<std::string> &header, std::initializer_list<const char *> names) {
    for (const char *name : names)
        for (std::size_t i = 0; i < header.size(); ++i)
            if (same_ignoring_case(header[i], name)) return static_cast<int>(i);
    return -1;
}

// The text of a line of a one-stage-per-line file, unquoted; empty where the line is no stage.
std::string stage_line(const std::string &line) {
    const std::string text = trimmed(line, " \t\r\n\"");
    long code;
    return stage_named(text) != Stage::none || stage_code_in(text, code) ? text : "";
}

// The lines of a one-stage-per-line file from its first stage line `first` on.
Annotations read_stage_lines(const std::string &path, TableLines &lines, std::string first) {
    Annotations a;
    a.path = path;
    a.format = "stage per line";
    a.per_epoch = true;
    std::string line = first;
    do {
        const std::string text = stage_line(line);
        if (text.empty())
            throw Error(path + ":" + std::to_string(lines.number()) + ": \"" + trimmed(line) +
                        "\" is no stage name or code");
        a.items.push_back({static_cast<double>(a.items.size()), 1, text});
    } while (lines.next(line));
    return a;
}

// Onset, duration and description columns in the dialect of the CSV reader; a table whose
// first line has none of its separators is separated by spaces, the description the rest of
// the line. Lines in square brackets name a section and are skipped. A file whose first
// line, or whose second after a header, is a stage alone holds one stage per line.
Annotations read_text_annotations(const std::string &path) {
    Annotations a;
    a.path = path;
    a.format = "CSV";
    int onset = 0, duration = 1, description = 2;
    bool first = true;
    std::string line, header_error;  // a header without onset and duration columns
    char sep = ',';
    TableLines lines(path);
    while (lines.next(line)) {
        const long number = lines.number();
        if (trimmed(line, " \t").front() == '[') continue;
        if ((first || !header_error.empty()) && !stage_line(line).empty())
            return read_stage_lines(path, lines, line);
        if (!header_error.empty()) throw Error(header_error);
        if (first) sep = separator_of(line, ' ');
        std::vector<std::string> f = split(line, sep);
        double on = 0, dur = 0;
        bool numeric = f.size() >= 2 && (seconds_in(f[0], sep, on) || date_seconds(f[0], on));
        if (first && !numeric) {  // a header naming the columns
            onset = column(f, kOnsetNames);
            duration = column(f, kDurationNames);
            description = column(f, kDescriptionNames);
            first = false;
            if (onset < 0 || duration < 0)
                header_error =
                    path + ":" + std::to_string(number) + ": expected onset and duration columns";
            continue;
        }
        if (first && (description < 0 || f.size() < 3)) a.format = "spindle list";
        first = false;
        const std::size_t need = static_cast<std::size_t>(std::max(onset, duration)) + 1;
        const std::string at = path + ":" + std::to_string(number);
        if (f.size() < need) throw Error(at + ": expected onset and duration");
        const std::string &o = f[static_cast<std::size_t>(onset)];
        if (seconds_in(o, sep, on)) {
            if (a.dated) throw Error(at + ": onset in seconds among onsets written as dates");
        } else if (date_seconds(o, on) && (a.dated || a.items.empty())) {
            a.dated = true;
        } else {
            throw Error(at + ": onset \"" + excerpt(o) + "\" is not a number of seconds or a date");
        }
        if (!seconds_in(f[static_cast<std::size_t>(duration)], sep, dur) || dur < 0)
            throw Error(at + ": duration \"" + excerpt(f[static_cast<std::size_t>(duration)]) +
                        "\" is not a number of seconds");
        std::string text = "spindle";  // a list of start and duration is a spindle list
        if (description >= 0 && static_cast<std::size_t>(description) < f.size()) {
            text = f[static_cast<std::size_t>(description)];
            if (sep == ' ')  // space-separated: the rest of the line
                for (std::size_t k = static_cast<std::size_t>(description) + 1; k < f.size(); ++k)
                    text += " " + f[k];
        }
        a.items.push_back({on, dur, text});
    }
    if (!header_error.empty()) throw Error(header_error);
    return a;
}

}  // namespace

Annotations read_annotations(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    char head[8] = {};
    in.read(head, sizeof head);
    if (!has_edf_signature(head, static_cast<std::size_t>(in.gcount())))
        return read_text_annotations(path);
    in.clear();
    in.seekg(0);
    return read_edf_annotations(path, in);
}

bool is_annotation_table(const std::string &path) {
    try {
        TableLines lines(path);
        std::string line;
        if (!lines.next(line)) return false;
        const std::vector<std::string> f = split(line, separator_of(line, ' '));
        return column(f, kOnsetNames) >= 0 && column(f, kDurationNames) >= 0 &&
               column(f, kDescriptionNames) >= 0;
    } catch (const Error &) {
        return false;
    }
}

void resolve_dates(Annotations &a, double start) {
    if (!a.dated) return;
    const double one_day = 86400.0;
    bool relative = true;  // all on 1970-01-01: onsets without a date
    for (const Annotation &x : a.items) relative = relative && x.onset < one_day;
    if (!relative && std::isnan(start))
        throw Error(a.path +
                    ": onsets are dates and the recording has no start time; write them in "
                    "seconds from its start");
    for (Annotation &x : a.items) x.onset -= relative ? 0.0 : start;
    a.dated = false;
}

Stage stage_named(const std::string &description) {
    std::string d = lower(trimmed(description, " \t\r\n\""));  // quotes too
    bool prefixed = false;
    for (const char *prefix : {"sleep stage ", "sleep_stage_", "stage "})
        if (d.compare(0, std::strlen(prefix), prefix) == 0) {
            d.erase(0, std::strlen(prefix));
            prefixed = true;
        }
    if (d == "w" || d == "wake") return Stage::wake;
    if ((prefixed && d == "1") || d == "n1" || d == "s1") return Stage::n1;
    if ((prefixed && d == "2") || d == "n2" || d == "s2") return Stage::n2;
    if ((prefixed && (d == "3" || d == "4")) || d == "n3" || d == "n4" || d == "s3" || d == "s4")
        return Stage::n3;
    if (d == "r" || d == "rem") return Stage::rem;
    return Stage::none;
}

bool stage_code_in(const std::string &description, long &code) {
    const std::string d = trimmed(description, " \t\r\n\"");
    if (d.empty() || d.size() > 9 || d.find_first_not_of("0123456789") != std::string::npos)
        return false;
    code = std::stol(d);
    return true;
}

StageCodes stage_codes_of(const std::string &list, const std::string &name) {
    StageCodes codes;
    const std::string need = name +
                             " needs CODE=STAGE pairs separated by commas (stages W, "
                             "N1, N2, N3, R, or ? for unscored), as in 5=W,4=R,3=N1,2=N2,1=N3,0=N3";
    for (const std::string &pair : split(list, ',')) {
        const std::size_t eq = pair.find('=');
        long code;
        if (eq == std::string::npos || !stage_code_in(pair.substr(0, eq), code))
            throw Error(need + ", not \"" + pair + "\"");
        // "?": a code of unscored time
        const bool unscored = trimmed(pair.substr(eq + 1)) == "?";
        const Stage s = unscored ? Stage::none : stage_named(pair.substr(eq + 1));
        if (s == Stage::none && !unscored) throw Error(need + ", not \"" + pair + "\"");
        for (const auto &c : codes)
            if (c.first == code) throw Error(name + ": code " + std::to_string(code) + " twice");
        codes.emplace_back(code, s);
    }
    return codes;
}

const char *stage_label(Stage s) {
    switch (s) {
        case Stage::wake:
            return "W";
        case Stage::n1:
            return "N1";
        case Stage::n2:
            return "N2";
        case Stage::n3:
            return "N3";
        case Stage::rem:
            return "R";
        case Stage::none:
            break;
    }
    return "";
}

bool is_spindle(const std::string &description, const std::string &label) {
    return lower(description).find(lower(label)) != std::string::npos;
}

}  // namespace replay
