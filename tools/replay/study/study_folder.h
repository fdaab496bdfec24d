// A study's output folder is its own while it runs: one study at a time holds its lock, and
// the temporary files of each run and recording have names that say whose they are.
#ifndef REPLAY_STUDY_STUDY_FOLDER_H
#define REPLAY_STUDY_STUDY_FOLDER_H

#include <sys/types.h>

#include <cstddef>
#include <set>
#include <string>

namespace replay {

// The lock file of a study in `outdir`.
std::string lock_path(const std::string &outdir);

// Holds the folder for this process while it lives: the lock file holds the process id, and
// a lock (flock) that the system releases when the process ends however it ends, so a lock
// file left by a study that crashed is taken over. Throws Error naming the study that holds
// it.
class FolderLock {
  public:
    explicit FolderLock(const std::string &outdir);
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock();

  private:
    std::string path_;
    int fd_ = -1;
};

// The suffix of the temporary files of item `k` of the study run by process `run`
// (NAME.json.tmp-SUFFIX): the recordings are 0 to n-1, the table n.
std::string temporary_suffix(pid_t run, std::size_t k);

// Removes the temporary files that runs now gone (their process ended) left in `outdir`,
// but for the files whose real paths are in `keep`. Call it holding the folder's lock, when
// no worker of this run has started.
void remove_dead_temporaries(const std::string &outdir, const std::set<std::string> &keep);

}  // namespace replay

#endif
