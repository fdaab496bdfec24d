// The recording formats: their names, their file extensions, and detection from a file's
// first bytes.
#ifndef REPLAY_READING_FORMATS_H
#define REPLAY_READING_FORMATS_H

#include <string>

#include "reading/recording.h"

namespace replay {

// "edf", "xdf", "frames", "csv" or "" from the first bytes and the extension. Throws Error
// when the file cannot be read.
std::string detect_format(const std::string &path);

// Whether a file's extension is one of a recording's (ignoring case): those detect_format
// knows, and ".log" of frame logs (known by their lines).
bool has_recording_extension(const std::string &path);

// The layout or format of that name; Error naming `what` (an option) for any other.
Layout layout_named(const std::string &name, const std::string &what);
std::string format_named(const std::string &name, const std::string &what);

}  // namespace replay

#endif
