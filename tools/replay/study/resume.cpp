// Resuming a study from the stamps in its workers' JSON documents.
#include "study/resume.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "reading/utf8.h"
#include "study/find.h"
#include "study/pooled.h"
#include "study/table.h"
#include "writing/number.h"

namespace replay {

namespace {

// Reads JSON text from `at` on; each read skips the white space before what it reads and
// returns false, leaving the text unread, when it is not there.
class JsonText {
  public:
    explicit JsonText(const std::string &text) : s_(text) {}

    bool read(char c) {
        skip_space();
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }

    bool read_string(std::string &out) {
        if (!read('"')) return false;
        out.clear();
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
            } else if (!read_escape(out)) {
                return false;
            }
        }
        return false;
    }

  private:
    void skip_space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }

    bool read_hex4(unsigned &code) {
        if (s_.size() - at_ < 4) return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    // After a backslash: the escaped character, a \u escape (surrogate pairs joined) as UTF-8.
    bool read_escape(std::string &out) {
        if (at_ >= s_.size()) return false;
        const char c = s_[at_++];
        const char *const kEscapes = "\"\\/bfnrt", *const kMeanings = "\"\\/\b\f\n\r\t";
        for (int k = 0; kEscapes[k]; ++k)
            if (c == kEscapes[k]) {
                out += kMeanings[k];
                return true;
            }
        unsigned code;
        if (c != 'u' || !read_hex4(code) || (code >= 0xDC00 && code < 0xE000)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            unsigned low;
            if (s_.compare(at_, 2, "\\u") != 0) return false;
            at_ += 2;
            if (!read_hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(code, out);
        return true;
    }

    static void put_utf8(unsigned code, std::string &out) {
        auto byte = [&out](unsigned b) { out += static_cast<char>(b); };
        if (code < 0x80) {
            byte(code);
        } else if (code < 0x800) {
            byte(0xC0 | code >> 6);
            byte(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            byte(0xE0 | code >> 12);
            byte(0x80 | (code >> 6 & 0x3F));
            byte(0x80 | (code & 0x3F));
        } else {
            byte(0xF0 | code >> 18);
            byte(0x80 | (code >> 12 & 0x3F));
            byte(0x80 | (code >> 6 & 0x3F));
            byte(0x80 | (code & 0x3F));
        }
    }

    const std::string &s_;
    std::size_t at_ = 0;
};

// The members of a JSON object of strings ("{" already read), in `fields` by name; any other
// member is refused, each at most once, and all but the `optional` last ones must be there.
bool read_string_object(JsonText &json,
                        const std::vector<std::pair<const char *, std::string *>> &fields,
                        std::size_t optional = 0) {
    std::vector<bool> seen(fields.size(), false);
    std::string key;
    for (std::size_t n = 0; n < fields.size() && !(n && json.read('}')); ++n) {
        if ((n && !json.read(',')) || !json.read_string(key) || !json.read(':')) return false;
        std::size_t k = 0;
        while (k < fields.size() && key != fields[k].first) ++k;
        if (k == fields.size() || seen[k] || !json.read_string(*fields[k].second)) return false;
        seen[k] = true;
        if (n + 1 == fields.size() && !json.read('}')) return false;
    }
    for (std::size_t k = 0; k + optional < fields.size(); ++k)
        if (!seen[k]) return false;
    return true;
}

bool after(const timespec &a, const timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// An output made after the file's last change: its modification time, which a copy such as
// `cp -p` keeps old, and its change time, which no copy or write can set back (a write that
// changes the size changes both).
bool newer(const struct stat &out, const struct stat &file) {
    return after(out.st_mtim, file.st_mtim) && after(out.st_mtim, file.st_ctim);
}

}  // namespace

std::string study_json(const std::string &stamp, const Replayed &r) {
    TextStream t;
    std::fputs("{\"version\":", t.f);
    json_string(t.f, REPLAY_VERSION);
    std::fputs(",\"options\":", t.f);
    json_string(t.f, stamp);
    std::fputs(",\"input\":", t.f);
    json_string(t.f, real_path(r.rec.path));
    std::fputs(",\"row\":", t.f);
    json_string(t.f, replay_cells(r));
    if (r.agreement || !r.other_scorers.empty()) {
        std::fputs(",\"comparisons\":", t.f);
        json_string(t.f, comparisons_text(r));
    }
    std::fputc('}', t.f);
    return t.str();
}

bool read_stamp(const std::string &json_path, Stamp &stamp) {
    std::ifstream in(json_path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return false;
    // The document's first members are strings, up to the study object.
    JsonText json(line);
    std::string key, value;
    if (!json.read('{')) return false;
    for (bool first = true;; first = false) {
        if ((!first && !json.read(',')) || !json.read_string(key) || !json.read(':')) return false;
        if (key == "study") break;
        if (!json.read_string(value)) return false;
    }
    return json.read('{') && read_string_object(json,
                                                {{"version", &stamp.version},
                                                 {"options", &stamp.options},
                                                 {"input", &stamp.input},
                                                 {"row", &stamp.cells},
                                                 {"comparisons", &stamp.comparisons}},
                                                1);
}

bool up_to_date(const std::string &input, const std::vector<Scorer> &annotations,
                const std::string &prefix, const std::vector<std::string> &extensions,
                const std::string &options, Stamp &stamp) {
    struct stat in, out;
    if (stat(input.c_str(), &in) != 0) return false;
    std::vector<struct stat> read(1, in);
    for (const Scorer &a : annotations) {
        if (a.path.empty()) continue;
        read.emplace_back();
        if (stat(a.path.c_str(), &read.back()) != 0) return false;
    }
    for (const std::string &ext : extensions) {
        const std::string path = prefix + "." + ext;
        if (stat(path.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
        for (const struct stat &file : read)
            if (!newer(out, file)) return false;
    }
    // The stamp holds the paths as the JSON writes them: valid UTF-8, other bytes as Latin-1.
    return read_stamp(prefix + ".json", stamp) && stamp.version == REPLAY_VERSION &&
           stamp.options == utf8_text(options) && stamp.input == utf8_text(real_path(input)) &&
           cells_fit_columns(stamp.cells);
}

}  // namespace replay
