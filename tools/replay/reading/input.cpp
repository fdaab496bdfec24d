// Format detection, channel choice and resampling shared by the readers.
#include "reading/input.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "reading/utf8.h"

namespace replay {

const char *const kDefaultPairs[][2] = {
    {"FP7", "FP8"}, {"Fp1", "Fp2"}, {"AF7", "AF8"}, {"F7", "F8"}};
const int kDefaultPairCount = 4;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

namespace {

std::string trimmed(const std::string &s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool same_ignoring_case(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lower_extension(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool has_recording_extension(const std::string &path) {
    const std::string ext = lower_extension(path);
    for (const char *e : {"edf", "bdf", "rec", "xdf", "csv", "tsv", "txt", "log"})
        if (ext == e) return true;
    return false;
}

std::string detect_format(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    char head[4096];
    in.read(head, sizeof head);
    std::size_t n = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw Error(path + ": cannot read file");
    if (n >= 8 &&
        (std::memcmp(head, "0       ", 8) == 0 ||
         (static_cast<unsigned char>(head[0]) == 0xFF && std::memcmp(head + 1, "BIOSEMI", 7) == 0)))
        return "edf";
    if (n >= 4 && std::memcmp(head, "XDF:", 4) == 0) return "xdf";
    std::string ext = lower_extension(path);
    if (ext == "xdf") return "xdf";
    if (ext == "edf" || ext == "bdf" || ext == "rec") return "edf";  // the reader reports why not
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) return "";  // binary
    }
    if (ext == "csv" || ext == "txt" || ext == "tsv") return "csv";
    // The first line that is neither empty nor a comment decides.
    std::string text(head, n);
    if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        bool hex = true;
        for (char c : line) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex) return "frames";
        bool numeric = true;
        for (char c : line)
            numeric = numeric && (std::isdigit(static_cast<unsigned char>(c)) ||
                                  std::strchr("+-.eE,;\t ", c) != nullptr);
        bool separated = line.find_first_of(",;\t") != std::string::npos;
        return numeric || separated ? "csv" : "";
    }
    return "";
}

int find_label(const std::vector<std::string> &labels, const std::string &wanted) {
    // Compared as UTF-8, so that a Latin-1 label matches the name typed in UTF-8 and back.
    std::string w = utf8_text(trimmed(wanted));
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (same_ignoring_case(utf8_text(trimmed(labels[i])), w)) return static_cast<int>(i);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string l = utf8_text(trimmed(labels[i]));
        while (!l.empty() && l.back() == '.') l.pop_back();
        if (same_ignoring_case(l, w)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// " (the file has: A, B, C)", the labels trimmed, for the messages of a channel not found.
std::string labels_present(const std::vector<std::string> &labels) {
    std::string list;
    for (const std::string &l : labels) list += (list.empty() ? "" : ", ") + trimmed(l);
    return " (the file has: " + (labels.empty() ? std::string("no channels") : list) + ")";
}

}  // namespace

void choose_channels(const std::vector<std::string> &labels, const InputOptions &options,
                     const std::string &path, int chosen[2]) {
    if (!options.channels[0].empty()) {
        for (int c = 0; c < 2; ++c) {
            chosen[c] = find_label(labels, options.channels[c]);
            if (chosen[c] < 0)
                throw Error(path + ": no channel labelled \"" + options.channels[c] + "\"" +
                            labels_present(labels));
        }
        return;
    }
    for (int p = 0; p < kDefaultPairCount; ++p) {
        chosen[0] = find_label(labels, kDefaultPairs[p][0]);
        chosen[1] = find_label(labels, kDefaultPairs[p][1]);
        if (chosen[0] >= 0 && chosen[1] >= 0) return;
    }
    throw Error(path +
                ": no frontal channel pair (FP7/FP8, Fp1/Fp2, AF7/AF8, F7/F8); name two with "
                "--channels A,B" +
                labels_present(labels));
}

Layout layout_named(const std::string &name, const std::string &what) {
    if (name == "main") return Layout::main;
    if (name == "rv7345") return Layout::rv7345;
    throw Error(what + " must be main or rv7345, not \"" + name + "\"");
}

std::string format_named(const std::string &name, const std::string &what) {
    if (name == "frames" || name == "csv" || name == "edf" || name == "xdf") return name;
    throw Error(what + " must be frames, csv, edf or xdf, not \"" + name + "\"");
}

void check_rate(double rate, const std::string &what) {
    if (rate >= kMinRate && rate <= kMaxRate) return;
    throw Error(what + " is " + rate_text(rate) + " samples per second, outside the accepted " +
                rate_text(kMinRate) + " to " + rate_text(kMaxRate));
}

std::string rate_text(double rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", rate);
    return buf;
}

double microvolts_per_unit(const std::string &unit) {
    const std::string u = trimmed(unit);
    static const struct {
        const char *name;
        double microvolts;
    } kUnits[] = {{"", 1.0},  // a blank unit is taken as microvolts
                  {"uV", 1.0},         {"UV", 1.0},  {"\xC2\xB5V", 1.0},  {"\xCE\xBCV", 1.0},
                  {"microvolts", 1.0}, {"mV", 1e3},  {"millivolts", 1e3}, {"V", 1e6},
                  {"volts", 1e6},      {"nV", 1e-3}, {"nanovolts", 1e-3}};
    for (const auto &k : kUnits)
        if (u == k.name) return k.microvolts;
    return 0.0;
}

bool LineReader::next(std::string &line) {
    if (at_ == std::string::npos) {
        if (!std::getline(in_, pending_)) return false;
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        at_ = 0;
    }
    std::size_t cr = pending_.find('\r', at_);
    line.assign(pending_, at_, cr == std::string::npos ? std::string::npos : cr - at_);
    at_ = cr == std::string::npos ? std::string::npos : cr + 1;
    return true;
}

bool usable_sample(double microvolts) { return std::fabs(microvolts) <= kMaxMicrovolts; }

std::string gap_error(const std::string &path, const std::string &where, long max_gap) {
    if (max_gap <= 0)
        return path + ":" + where +
               ": sample missing, not finite or beyond 1 V (--fill-gaps N fills gaps of up to N "
               "samples)";
    return path + ":" + where + ": more than " + std::to_string(max_gap) +
           " missing or unusable samples in a row (--fill-gaps " + std::to_string(max_gap) + ")";
}

std::string file_name(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void check_length(const Recording &rec) {
    if (rec.source_samples == 0) throw Error(rec.path + ": no samples");
    if (rec.length() == 0)
        throw Error(rec.path + ": too short to resample to 250 Hz (" +
                    std::to_string(rec.source_samples) + " samples at " +
                    rate_text(rec.source_rate) + " Hz)");
}

double civil_seconds(int year, int month, int day, int hour, int minute, double second) {
    // Days from 1970-01-01 of a proleptic Gregorian date (the era-based count).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

Error too_long(const std::string &path) {
    return Error(path + ": recording too long to replay (the longest is a week at 250 Hz, " +
                 std::to_string(kMaxSamples) + " samples)");
}

}  // namespace replay
