// Files written after a replay: the chart, and every output written all or nothing.
#ifndef REPLAY_OUTPUT_H
#define REPLAY_OUTPUT_H

#include <functional>
#include <string>
#include <vector>

#include "output_paths.h"
#include "text.h"

namespace replay {

constexpr int kChartWidth = 1200;
constexpr int kChartHeight = 800;
// Beyond this many windows a curve is drawn as its envelope: each pixel column's range.
constexpr std::size_t kEnvelopeWindows = 2000;

// Indices over time with bad-signal windows shaded, the relative alpha, beta and theta
// powers, and the sleep point; PNG or SVG by the extension of `name` (the file's final
// name), written to `path`.
void write_chart(const Replayed &r, const std::string &name, const std::string &path);

// Time axis ticks for a recording of `seconds`: the unit ("s", "min", "h"), its length in
// seconds and the step between ticks in that unit; 5 to 10 ticks from 0.
struct TimeTicks {
    const char *unit;
    double unit_seconds, step;
};
TimeTicks time_ticks(double seconds);

// Frees the font caches that drawing text filled (before the tool exits).
void release_chart_fonts();

// Output files written all or nothing: each is written to a temporary file beside it, and
// only when every one has been written are they renamed into place (standard output, "-",
// gets its text after that). A failure removes the temporary files and what this run already
// put in place, and throws Error. Every destination is checked again before the first rename.
class OutputFiles {
  public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;
    ~OutputFiles();
    // Writes `text` (or, with `write`, what it writes to the temporary path given it).
    void add(const std::string &path, const std::string &text);
    void add(const std::string &path, const std::function<void(const std::string &)> &write);
    void commit();
    // A new temporary file for `path`, renamed into place by commit; the caller writes it.
    std::string temporary(const std::string &path);

  private:
    std::vector<std::pair<std::string, std::string>> files_;  // temporary, final
    std::string standard_output_;
};

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file of an OutputFiles and
// then end the process as the signal does (a shell shows status 128 + the signal's number).
// Signals the process was started ignoring stay ignored.
void remove_temporaries_on_signals();

}  // namespace replay

#endif
