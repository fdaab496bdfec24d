// Numbers and strings as every output writes them, and text written into memory: the bottom
// of the writing stage.
#ifndef REPLAY_WRITING_NUMBER_H
#define REPLAY_WRITING_NUMBER_H

#include <cstdio>
#include <string>

namespace replay {

// A number with `decimals` digits after the point (printf "%.Nf"; "nan",
// "inf", "-inf"), or with `exact` its 64-bit IEEE pattern in 16 hex digits.
std::string number(double v, int decimals, bool exact);

// A JSON string, quotes and backslashes escaped, control characters as \u00XX.
void json_string(std::FILE *f, const std::string &s);

// Numbers as the shortest decimal that reads back as the same double ("nan", "inf").
void put_number(std::FILE *f, double v);

// A JSON number; null when it is not finite.
void json_number(std::FILE *f, double v);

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
