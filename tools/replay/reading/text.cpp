// Text as files hold it.
#include "reading/text.h"

#include <cctype>
#include <streambuf>

namespace replay {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kSpaces[] = " \t\n\v\f\r";

std::string trimmed(const std::string &s, const char *around) {
    const std::size_t b = s.find_first_not_of(around);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(around) - b + 1);
}

bool same_ignoring_case(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string excerpt(const std::string &text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;  // not inside a UTF-8 sequence
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

bool LineReader::next(std::string &line) {
    std::streambuf &in = *in_.rdbuf();
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
        in_.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    line.clear();
    for (; c != std::char_traits<char>::eof() && c != '\n' && c != '\r'; c = in.sbumpc())
        line.push_back(static_cast<char>(c));
    if (c == '\r' && in.sgetc() == '\n') in.sbumpc();
    if (first_ && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    first_ = false;
    return true;
}

}  // namespace replay
