// Worker processes: command lines run side by side, a few at a time, each with its own
// standard error, and all of them ended when the study is stopped by a signal.
#ifndef REPLAY_STUDY_WORKERS_H
#define REPLAY_STUDY_WORKERS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace replay {

struct WorkerEnd {
    std::size_t job;    // its index in the jobs given
    bool ok;            // exit status 0
    std::string error;  // its last line on standard error (without the tool's name), else
                        // how it ended
};

// Runs `program` with each job's arguments (argv[0] included), at most `parallel` at a time,
// in the order given, their standard output to /dev/null, and calls `ended` as each ends.
// On SIGINT, SIGTERM or SIGHUP it ends the running workers (SIGTERM), calls `stopped` for
// each of their jobs, and ends this process by that signal.
void run_workers(const std::string &program, const std::vector<std::vector<std::string>> &jobs,
                 std::size_t parallel, const std::function<void(const WorkerEnd &)> &ended,
                 const std::function<void(std::size_t job)> &stopped);

}  // namespace replay

#endif
