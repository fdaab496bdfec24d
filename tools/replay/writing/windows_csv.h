// The per-window CSV, written as the analysis hands over the windows: a header line, then one
// row per evaluated window (time, both quality codes, isValid, the six indices, the ten
// energies).
#ifndef REPLAY_WRITING_WINDOWS_CSV_H
#define REPLAY_WRITING_WINDOWS_CSV_H

#include <cstdio>
#include <memory>
#include <string>

#include "streaming/analysis.h"
#include "writing/number.h"

namespace replay {

class WindowsCsvWriter final : public WindowSink {
  public:
    // Into memory, for finish to hand out.
    WindowsCsvWriter();
    // Into the file at `path`, created or emptied; Error (the reason) when it cannot be.
    explicit WindowsCsvWriter(const std::string &path);
    ~WindowsCsvWriter() override;
    WindowsCsvWriter(const WindowsCsvWriter &) = delete;
    WindowsCsvWriter &operator=(const WindowsCsvWriter &) = delete;
    void add(const Window &w) override;
    // After the last window: the text written into memory, or "" once the file is closed;
    // Error on a write error.
    std::string finish();

  private:
    void put_header();
    std::unique_ptr<TextStream> memory_;
    std::FILE *f_;
};

}  // namespace replay

#endif
