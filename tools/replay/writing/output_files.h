// Output files written all or nothing, and their temporaries removed on signals.
#ifndef REPLAY_WRITING_OUTPUT_FILES_H
#define REPLAY_WRITING_OUTPUT_FILES_H

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace replay {

// Output files written all or nothing: each is written to a temporary file beside it, and
// only when every one has been written are they renamed into place (standard output, "-",
// is written after that). A failure removes the temporary files and what this run already
// put in place, and throws Error. Every destination is checked again before the first rename.
// Temporaries are named PATH.tmp-XXXXXX (unique, made by mkstemp), or PATH.tmp-SUFFIX with a
// `suffix` given: a name the caller knows, made anew (an existing file of that name is
// refused, never replaced).
class OutputFiles {
  public:
    explicit OutputFiles(std::string suffix = "") : suffix_(std::move(suffix)) {}
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;
    ~OutputFiles();
    // Writes `text` (or, with `write`, what it writes to the temporary path given it).
    void add(const std::string &path, const std::string &text);
    void add(const std::string &path, const std::function<void(const std::string &)> &write);
    // Writes what `write` puts into a stream: a temporary file now, or standard output at
    // commit, after the files are in place.
    void add_stream(const std::string &path, const std::function<void(std::FILE *)> &write);
    void commit();
    // A new temporary file for `path`, renamed into place by commit; the caller writes it.
    std::string temporary(const std::string &path);

  private:
    std::vector<std::pair<std::string, std::string>> files_;  // temporary, final
    std::function<void(std::FILE *)> standard_output_;
    std::string suffix_;
};

// From now on SIGINT, SIGTERM and SIGHUP call `handler` (with all three blocked while it
// runs), but for the signals the process was started ignoring, which stay ignored.
void on_stop_signals(void (*handler)(int));

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file of an OutputFiles and
// then end the process as the signal does (a shell shows status 128 + the signal's number).
void remove_temporaries_on_signals();

}  // namespace replay

#endif
