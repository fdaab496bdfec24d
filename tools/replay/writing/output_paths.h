// Where outputs go: a distinct name for each input's own outputs, and the checks that keep
// every output away from the inputs and from the other outputs.
#ifndef REPLAY_WRITING_OUTPUT_PATHS_H
#define REPLAY_WRITING_OUTPUT_PATHS_H

#include <string>
#include <vector>

namespace replay {

// One name per input, distinct from every other input's, for files written per input. The
// name is the file's name without its extension; where other inputs have the same, it is
// preceded by as many of its folders (joined by '-') as tell them apart, and inputs that no
// folder tells apart (x.edf beside x.csv, or one path given twice) are followed by their
// extension ("x-edf") and then by their position among the inputs ("x-2"). Paths are
// compared as absolute paths, lexically ("." and ".." folded, links not followed).
std::vector<std::string> distinct_names(const std::vector<std::string> &inputs);

// `base` with "-NAME" inserted before its extension.
std::string path_with_name(const std::string &base, const std::string &name);

// The folder that holds `path` ("." for a name without one).
std::string folder_of(const std::string &path);

// The output that writes to standard output instead of a file.
constexpr const char *kStandardOutput = "-";

struct OutputPath {
    std::string path;    // the destination, or kStandardOutput
    std::string option;  // what asked for it, as the messages name it ("--csv")
    bool may_be_standard_output = false;
};

// Refuses (Error) an output that is one of the inputs, two outputs that are the same file
// (or both standard output), an output that exists but is not a regular file (a folder, a
// device, a FIFO, a symbolic link), a new path whose folder does not exist, and "-" where
// the format cannot go to standard output. Existing files are identified by device and
// inode, so links count; new paths by their resolved folder and name. Each message names both
// sides.
void check_outputs(const std::vector<std::string> &inputs, const std::vector<OutputPath> &outputs);

// Throws Error unless `path` is a regular file (not a symbolic link) or does not exist.
void check_replaceable(const std::string &path);

}  // namespace replay

#endif
