// Text from files of any encoding, made valid UTF-8 for the outputs.
#ifndef REPLAY_UTF8_H
#define REPLAY_UTF8_H

#include <string>

namespace replay {

// `bytes` with every valid UTF-8 sequence kept and every other byte read as Latin-1 (the
// encoding of old EDF headers and spreadsheets) and written as UTF-8. Valid UTF-8 is returned
// unchanged.
std::string utf8_text(const std::string &bytes);

}  // namespace replay

#endif
