// The checks of the input options and the messages the readers share.
#include "reading/input_options.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace replay {

std::string rate_text(double rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", rate);
    return buf;
}

namespace {

// A refused rate as rate_text writes it, or with every digit it needs where that text would
// read as an accepted rate (63.99999 is not "64").
std::string refused_rate_text(double rate) {
    const std::string shown = rate_text(rate);
    const double read = std::strtod(shown.c_str(), nullptr);
    if (!(read >= kMinRate && read <= kMaxRate)) return shown;
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, rate);
    return std::string(buf, r.ptr);
}

}  // namespace

void check_rate(double rate, const std::string &what) {
    if (rate >= kMinRate && rate <= kMaxRate) return;
    throw Error(what + " is " + refused_rate_text(rate) +
                " samples per second, outside the accepted " + rate_text(kMinRate) + " to " +
                rate_text(kMaxRate));
}

std::string gap_error(const std::string &path, const std::string &where, long max_gap) {
    if (max_gap <= 0)
        return path + ":" + where +
               ": sample missing, not finite or beyond 1 V (--fill-gaps N fills gaps of up to N "
               "samples)";
    return path + ":" + where + ": more than " + std::to_string(max_gap) +
           " missing or unusable samples in a row (--fill-gaps " + std::to_string(max_gap) + ")";
}

void check_length(const Recording &rec) {
    if (rec.source_samples == 0) throw Error(rec.path + ": no samples");
    if (rec.length() == 0)
        throw Error(rec.path + ": too short to resample to 250 Hz (" +
                    std::to_string(rec.source_samples) + " samples at " +
                    rate_text(rec.source_rate) + " Hz)");
}

Error too_long(const std::string &path) {
    return Error(path + ": recording too long to replay (the longest is a week at 250 Hz, " +
                 std::to_string(kMaxSamples) + " samples)");
}

std::string file_name(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace replay
