// Numbers and strings as every output writes them, and text written into memory: the bottom
// of the writing stage.
#ifndef REPLAY_WRITING_NUMBER_H
#define REPLAY_WRITING_NUMBER_H

#include <cstdio>
#include <string>

namespace replay {

// A number with `decimals` digits after the point (printf "%.Nf"; "nan",
// "inf", "-inf"; from 1e21 on as the shortest decimal, "1e+308", not its hundreds of digits),
// or with `exact` its 64-bit IEEE pattern in 16 hex digits.
std::string number(double v, int decimals, bool exact);

// A number with `decimals` digits after the point where they give it exactly back, else as
// the shortest decimal that does (an option as it was given: 0.2 is "0.20", 0.0001 not
// "0.00").
std::string number_as_given(double v, int decimals);

// A JSON string, quotes and backslashes escaped, control characters as \u00XX.
void json_string(std::FILE *f, const std::string &s);

// Numbers as the shortest decimal that reads back as the same double ("nan", "inf").
void put_number(std::FILE *f, double v);

// A JSON number; null when it is not finite.
void json_number(std::FILE *f, double v);

// Throws the error of a write that failed: std::bad_alloc when memory ran out, else Error
// with what the system said (errno, as "No space left on device"), or "write error" when it
// said nothing. Callers clear errno before they write.
[[noreturn]] void write_failed();

// A FILE * that writes into memory; str() is what was written so far. Throws
// std::bad_alloc when memory runs out.
class TextStream {
  public:
    TextStream();
    ~TextStream();
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;
    std::string str();
    std::FILE *f;

  private:
    char *buffer_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace replay

#endif
