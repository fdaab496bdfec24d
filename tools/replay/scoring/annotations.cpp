// Annotation files. EDF+ stores annotations as text in the bytes of its "EDF Annotations"
// signals (time-stamped annotation lists: +onset, \x15 duration, \x14 texts, \0), read here
// record by record from the file itself, so the same reader serves annotation-only hypnogram
// files and recordings whose header the EDF reader had to relax.
#include "scoring/annotations.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "reading/input.h"

namespace replay {

namespace {

constexpr long kMaxSignals = 4096;
constexpr int kEdfFixedHeader = 256;
constexpr int kEdfSignalHeader = 256;  // bytes per signal in the header
constexpr int kSamplesField = 216;     // offset of "samples per record", times signals

std::string trimmed(const std::string &s) {
    std::size_t b = s.find_first_not_of(" \t\r\n\"");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r\n\"");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool whole_number(const std::string &field, double &v) {
    std::string f = trimmed(field);
    if (f.empty()) return false;
    char *end = nullptr;
    v = std::strtod(f.c_str(), &end);
    return end == f.c_str() + f.size() && std::isfinite(v);
}

long header_number(const char *at, int width, const std::string &path) {
    double v;
    // A whole number of an int's range (an 8-character field can spell 8e+82).
    if (!whole_number(std::string(at, static_cast<std::size_t>(width)), v) || v != std::floor(v) ||
        std::fabs(v) > 2147483647.0)
        throw Error(path + ": not a readable EDF+ header");
    return static_cast<long>(v);
}

// The annotations of one annotation signal's bytes in one data record.
void parse_tals(const std::string &bytes, Annotations &out) {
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
        if (!whole_number(timing.substr(0, mark), onset)) continue;
        if (mark != std::string::npos && !whole_number(timing.substr(mark + 1), duration))
            duration = 0;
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
    char fixed[kEdfFixedHeader];
    in.read(fixed, sizeof fixed);
    if (in.gcount() != kEdfFixedHeader) throw Error(path + ": not a readable EDF+ header");
    const bool bdf = static_cast<unsigned char>(fixed[0]) == 0xFF;
    a.format = bdf ? "BDF+" : "EDF+";
    const long bytes_per_sample = bdf ? 3 : 2;
    const long header_bytes = header_number(fixed + 184, 8, path);
    long records = header_number(fixed + 236, 8, path);
    const long signals = header_number(fixed + 252, 4, path);
    if (signals < 1 || signals > kMaxSignals || header_bytes != kEdfFixedHeader * (signals + 1))
        throw Error(path + ": not a readable EDF+ header");
    std::string sig(static_cast<std::size_t>(signals * kEdfSignalHeader), '\0');
    in.read(&sig[0], static_cast<std::streamsize>(sig.size()));
    if (static_cast<std::size_t>(in.gcount()) != sig.size())
        throw Error(path + ": not a readable EDF+ header");
    long record_bytes = 0;
    std::vector<std::pair<long, long>> annotation_bytes;  // offset in the record, length
    for (long s = 0; s < signals; ++s) {
        const long count =
            header_number(&sig[static_cast<std::size_t>(signals * kSamplesField + s * 8)], 8, path);
        if (count < 0 || count > (1L << 24)) throw Error(path + ": not a readable EDF+ header");
        std::string label = trimmed(sig.substr(static_cast<std::size_t>(s * 16), 16));
        if (label == "EDF Annotations" || label == "BDF Annotations")
            annotation_bytes.emplace_back(record_bytes, count * bytes_per_sample);
        record_bytes += count * bytes_per_sample;
    }
    if (annotation_bytes.empty()) throw Error(path + ": an EDF file without annotations");
    if (record_bytes == 0) throw Error(path + ": not a readable EDF+ header");
    // The records the file holds (the count may be -1: not known when it was written).
    in.seekg(0, std::ios::end);
    const long held = (static_cast<long>(in.tellg()) - header_bytes) / record_bytes;
    if (records < 0 || records > held) records = held;
    for (long r = 0; r < records; ++r)
        for (const auto &at : annotation_bytes) {
            std::string bytes(static_cast<std::size_t>(at.second), '\0');
            in.seekg(header_bytes + r * record_bytes + at.first);
            in.read(&bytes[0], at.second);
            parse_tals(bytes, a);
        }
    return a;
}

// "YYYY-MM-DD hh:mm:ss[.fff]" (or with a T) as seconds since 1970; false for anything else.
bool date_seconds(const std::string &field, double &v) {
    int y, mo, d, h, mi;
    double s;
    char sep;
    int used = 0;
    const std::string f = trimmed(field);
    if (std::sscanf(f.c_str(), "%4d-%2d-%2d%c%2d:%2d:%lf%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &used) != 7 ||
        static_cast<std::size_t>(used) != f.size() || (sep != ' ' && sep != 'T'))
        return false;
    v = civil_seconds(y, mo, d, h, mi, s);
    return true;
}

char separator_of(const std::string &line) {
    for (char c : {'\t', ',', ';'})
        if (line.find(c) != std::string::npos) return c;
    return ' ';
}

std::vector<std::string> fields_of(const std::string &line, char sep) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        std::size_t end = line.find(sep, pos);
        if (end == std::string::npos) end = line.size();
        std::string f = trimmed(line.substr(pos, end - pos));
        if (sep != ' ' || !f.empty()) out.push_back(f);
        pos = end + 1;
    }
    return out;
}

int column(const std::vector<std::string> &header, std::initializer_list<const char *> names) {
    for (const char *name : names)
        for (std::size_t i = 0; i < header.size(); ++i)
            if (lower(header[i]) == name) return static_cast<int>(i);
    return -1;
}

Annotations read_text_annotations(const std::string &path, std::ifstream &in) {
    Annotations a;
    a.path = path;
    a.format = "CSV";
    int onset = 0, duration = 1, description = 2;
    bool first = true;
    std::string line;
    long number = 0;
    char sep = ',';
    while (std::getline(in, line)) {
        ++number;
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        std::string t = trimmed(line);
        if (t.empty() || t[0] == '#' || t[0] == '[') continue;
        if (first) sep = separator_of(t);
        std::vector<std::string> f = fields_of(t, sep);
        double on = 0, dur = 0;
        bool numeric = f.size() >= 2 && (whole_number(f[0], on) || date_seconds(f[0], on));
        if (first && !numeric) {  // a header naming the columns
            onset = column(f, {"onset", "start", "onset_s", "start_s", "time"});
            duration = column(f, {"duration", "dur", "duration_s", "length"});
            description = column(f, {"description", "label", "annotation", "event", "type"});
            if (onset < 0 || duration < 0)
                throw Error(path + ":" + std::to_string(number) +
                            ": expected onset and duration columns");
            first = false;
            continue;
        }
        if (first && (description < 0 || f.size() < 3)) a.format = "spindle list";
        first = false;
        const std::size_t need = static_cast<std::size_t>(std::max(onset, duration)) + 1;
        const std::string at = path + ":" + std::to_string(number);
        if (f.size() < need) throw Error(at + ": expected onset and duration");
        const std::string &o = f[static_cast<std::size_t>(onset)];
        if (whole_number(o, on)) {
            if (a.dated) throw Error(at + ": onset in seconds among onsets written as dates");
        } else if (date_seconds(o, on) && (a.dated || a.items.empty())) {
            a.dated = true;
        } else {
            throw Error(at + ": onset \"" + o + "\" is not a number of seconds");
        }
        if (!whole_number(f[static_cast<std::size_t>(duration)], dur) || dur < 0)
            throw Error(at + ": duration \"" + f[static_cast<std::size_t>(duration)] +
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
    if (in.bad()) throw Error(path + ": read error");
    return a;
}

}  // namespace

Annotations read_annotations(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    char head[8] = {};
    in.read(head, sizeof head);
    in.clear();
    in.seekg(0);
    const bool edf =
        std::memcmp(head, "0       ", 8) == 0 ||
        (static_cast<unsigned char>(head[0]) == 0xFF && std::memcmp(head + 1, "BIOSEMI", 7) == 0);
    return edf ? read_edf_annotations(path, in) : read_text_annotations(path, in);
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
    std::string d = lower(trimmed(description));
    for (const char *prefix : {"sleep stage ", "sleep_stage_", "stage "})
        if (d.compare(0, std::strlen(prefix), prefix) == 0) d.erase(0, std::strlen(prefix));
    if (d == "w" || d == "wake") return Stage::wake;
    if (d == "1" || d == "n1" || d == "s1") return Stage::n1;
    if (d == "2" || d == "n2" || d == "s2") return Stage::n2;
    if (d == "3" || d == "4" || d == "n3" || d == "n4" || d == "s3" || d == "s4") return Stage::n3;
    if (d == "r" || d == "rem") return Stage::rem;
    return Stage::none;
}

bool is_spindle(const std::string &description, const std::string &label) {
    return lower(description).find(lower(label)) != std::string::npos;
}

}  // namespace replay
