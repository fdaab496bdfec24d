// Tables as spreadsheets save them.
#include "reading/table_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "reading/recording.h"

namespace replay {

namespace {

// The field without the spaces around it and, when quoted, without its quotes.
std::string unquoted(const std::string &field) {
    const std::string f = trimmed(field, " \t");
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

// Whether a text's first two bytes are those of UTF-16: a byte-order mark, or an ASCII
// character and a zero byte in either order.
bool utf16(const char head[2]) {
    const unsigned char a = static_cast<unsigned char>(head[0]),
                        b = static_cast<unsigned char>(head[1]);
    return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) || (a == 0) != (b == 0);
}

}  // namespace

char separator_of(const std::string &line, char otherwise) {
    std::string outside;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted) outside += c;
    }
    for (char c : {';', '\t', ','})
        if (outside.find(c) != std::string::npos) return c;
    return otherwise;
}

std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = field_end(line, pos, sep);
        std::string field = unquoted(line.substr(pos, end - pos));
        if (sep != ' ' || !field.empty()) fields.push_back(field);
        if (end == line.size()) return fields;
        pos = end + 1;
    }
}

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

TableLines::TableLines(const std::string &path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw Error(path + ": cannot open file: " + std::strerror(errno));
    char head[2] = {};
    in_.read(head, sizeof head);
    if (in_.gcount() == 2 && utf16(head))
        throw Error(path + ": UTF-16 text, not read (save the table as UTF-8)");
    in_.clear();
    in_.seekg(0, std::ios::end);
    size_ = static_cast<double>(in_.tellg());
    in_.seekg(0);
    lines_.emplace(in_);
}

bool TableLines::next(std::string &line) {
    while (lines_->next(line)) {
        ++number_;
        std::size_t b = line.find_first_not_of(" \t");
        if (b != std::string::npos && line[b] != '#') return true;
    }
    if (in_.bad()) throw Error(path_ + ": read error");
    return false;
}

void TableLines::rewind() {
    in_.clear();
    in_.seekg(0);
    if (!in_) throw Error(path_ + ": cannot read the file a second time (not a regular file)");
    lines_.emplace(in_);
    number_ = 0;
}

double TableLines::share() { return size_ > 0 ? static_cast<double>(in_.tellg()) / size_ : 1.0; }

}  // namespace replay
