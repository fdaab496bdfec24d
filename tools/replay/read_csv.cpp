// CSV of microvolts: an optional header naming the columns, one sample per row.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "input.h"

namespace replay {

namespace {

std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = line.find(sep, pos);
        fields.push_back(line.substr(pos, end == std::string::npos ? end : end - pos));
        if (end == std::string::npos) return fields;
        pos = end + 1;
    }
}

// Whole field as a number (surrounding spaces allowed), in the C locale's form.
bool parse_number(const std::string &field, double &value) {
    const char *s = field.c_str();
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '\0') return false;
    char *end = nullptr;
    value = std::strtod(s, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0';
}

char separator_of(const std::string &line) {
    for (char c : {',', ';', '\t'})
        if (line.find(c) != std::string::npos) return c;
    return ',';
}

}  // namespace

Recording read_csv(const std::string &path, const InputOptions &options) {
    if (!(options.rate > 0) || !std::isfinite(options.rate))
        throw Error("--rate must be a positive number of samples per second");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    Recording rec;
    rec.path = path;
    rec.format = "CSV";
    rec.source_rate = options.rate;
    std::vector<double> raw[2];
    std::string line;
    long number = 0;
    bool first = true;
    char sep = ',';
    int chosen[2] = {0, 1};
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        if (first) {
            first = false;
            sep = separator_of(line);
            std::vector<std::string> fields = split(line, sep);
            double v;
            bool header = false;
            for (const std::string &f : fields) header = header || !parse_number(f, v);
            if (header) {
                choose_channels(fields, options, path, chosen);
                rec.labels[0] = fields[static_cast<std::size_t>(chosen[0])];
                rec.labels[1] = fields[static_cast<std::size_t>(chosen[1])];
                continue;
            }
            if (!options.channels[0].empty())
                throw Error(path + ": --channels needs a header line naming the columns");
            if (fields.size() < 2)
                throw Error(path + ":" + std::to_string(number) +
                            ": expected two columns of microvolts");
            rec.labels[0] = "column 1";
            rec.labels[1] = "column 2";
        }
        std::vector<std::string> fields = split(line, sep);
        for (int c = 0; c < 2; ++c) {
            std::size_t col = static_cast<std::size_t>(chosen[c]);
            double v = 0;
            if (col >= fields.size() || !parse_number(fields[col], v))
                throw Error(path + ":" + std::to_string(number) + ": column " +
                            std::to_string(col + 1) + " is not a number");
            raw[c].push_back(v);
        }
        if (raw[0].size() > kMaxSamples) throw Error(path + ": recording too long to replay");
    }
    if (in.bad()) throw Error(path + ": read error");
    for (int c = 0; c < 2; ++c) rec.samples[c] = resample_to_rate(raw[c], options.rate);
    return rec;
}

}  // namespace replay
