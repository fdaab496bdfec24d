// Tables as spreadsheets save them, for recordings and annotations alike: a byte-order mark,
// any line ends, blank lines and '#' comments skipped, ';' tab or ',' separators, fields in
// double quotes, and decimal commas when the separator is ';'.
#ifndef REPLAY_READING_TABLE_TEXT_H
#define REPLAY_READING_TABLE_TEXT_H

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "reading/text.h"

namespace replay {

// The separator of a table's first line: ';', else a tab, else ','; separators inside
// quotes do not count. `otherwise` when the line has none.
char separator_of(const std::string &line, char otherwise);

// The fields of a line, each without the spaces around it and, when quoted, without its
// quotes ("" inside stands for one quote). With the separator ' ', fields are separated by
// runs of spaces.
std::vector<std::string> split(const std::string &line, char sep);

// The field at `index` of a line, as split() gives it; false when the line has fewer.
bool field_at(const std::string &line, char sep, std::size_t index, std::string &field);

// A field as a number, spaces around it allowed, in the C locale's form; with a ';'
// separator a decimal comma is read as the point. Non-finite words ("nan", "inf") are
// numbers too.
bool parse_number(const std::string &field, char sep, double &value);

// The lines of a table file that hold a header or a row, with their numbers: blank lines
// and comments skipped.
class TableLines {
  public:
    // Throws Error when the file cannot be opened or is UTF-16 text.
    explicit TableLines(const std::string &path);
    bool next(std::string &line);
    // From the first line again.
    void rewind();
    const std::string &path() const { return path_; }
    long number() const { return number_; }  // of the line last read, counting every line
    double share();                          // of the file read so far

  private:
    std::string path_;
    std::ifstream in_;
    std::optional<LineReader> lines_;
    long number_ = 0;
    double size_ = 0;
};

}  // namespace replay

#endif
