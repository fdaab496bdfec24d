// Finding a study's recordings in the files and folders it is given.
#ifndef REPLAY_STUDY_FIND_H
#define REPLAY_STUDY_FIND_H

#include <string>
#include <vector>

namespace replay {

// The recordings of the inputs: files as given, folders searched recursively for the
// extensions the readers take, `outdir` skipped; sorted within each folder. Throws Error for
// a folder that cannot be read.
std::vector<std::string> study_inputs(const std::vector<std::string> &inputs,
                                      const std::string &outdir);

// The path with every link and ".." resolved, or as given when it cannot be resolved.
std::string real_path(const std::string &path);

}  // namespace replay

#endif
