// The texts of a replay: the per-window CSV and the JSON report.
#ifndef REPLAY_TEXT_H
#define REPLAY_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "replayed.h"

namespace replay {

// One row per evaluated window: time, both quality codes, isValid, the six indices, the ten
// energies.
std::string windows_csv(const Replayed &r);
// Its header line, and one window's row.
void put_windows_header(std::FILE *f);
void put_window_row(std::FILE *f, const Window &w);

// Every recording's input, windows and report in one document; a number that is not finite
// is written as null. A study's worker adds its `study` object (JSON text) on the first line.
std::string json_document(const std::vector<const Replayed *> &all, const std::string &device,
                          const std::string &study = "");

// A JSON string, quotes and backslashes escaped, control characters as \u00XX.
void json_string(std::FILE *f, const std::string &s);

// Numbers as the shortest decimal that reads back as the same double ("nan", "inf").
void put_number(std::FILE *f, double v);

// A JSON number; null when it is not finite.
void json_number(std::FILE *f, double v);

// The "events" and "agreement" members of a recording's object.
void json_scoring(std::FILE *f, const Analysis &a);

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
