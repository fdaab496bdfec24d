// Text as files hold it: lines with any of the line ends, a byte-order mark, surrounding
// spaces, names compared ignoring case.
#ifndef REPLAY_READING_TEXT_H
#define REPLAY_READING_TEXT_H

#include <istream>
#include <string>

namespace replay {

// The UTF-8 byte-order mark some programs put before the first line.
extern const char kByteOrderMark[];

// The white space of the C locale.
extern const char kSpaces[];

// `s` without the characters of `around` at either end.
std::string trimmed(const std::string &s, const char *around = kSpaces);

// Whether a and b are the same but for the case of ASCII letters.
bool same_ignoring_case(const std::string &a, const std::string &b);

// What a message quotes of a file's text or an argument: `text` when it has at most `limit`
// bytes, else its first bytes up to a character boundary and "...", so that a line of
// megabytes never fills the message.
constexpr std::size_t kQuotedBytes = 64;
std::string excerpt(const std::string &text, std::size_t limit = kQuotedBytes);

// The lines of a text file, each without its end: "\n", "\r\n" or a lone "\r" (as old
// spreadsheets save them), the first without a byte-order mark; read a byte at a time, so
// a file of lone "\r" ends is as many lines.
class LineReader {
  public:
    explicit LineReader(std::istream &in) : in_(in) {}
    bool next(std::string &line);

  private:
    std::istream &in_;
    bool first_ = true;
};

}  // namespace replay

#endif
