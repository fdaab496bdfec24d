// The recording formats: their names, their file extensions, and detection.
#include "reading/formats.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "reading/edf_header.h"
#include "reading/text.h"

namespace replay {

namespace {

// The extensions of each format, lower case. Those of the binary formats name the format
// even when the file is damaged (its reader then says why); those of CSV only when the file
// is text; a frame log's is no more than a hint, its lines decide.
const struct {
    const char *extension, *format;
} kExtensions[] = {{"edf", "edf"}, {"bdf", "edf"}, {"rec", "edf"}, {"xdf", "xdf"},
                   {"csv", "csv"}, {"tsv", "csv"}, {"txt", "csv"}, {"log", "frames"}};

// The format of a path's extension, or "".
std::string format_of_extension(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto &e : kExtensions)
        if (ext == e.extension) return e.format;
    return "";
}

// The format of a text's first line that is neither empty nor a comment: hexadecimal
// digits are a frame log, numbers or separated fields CSV.
std::string format_of_text(const std::string &text) {
    std::istringstream in(text);
    LineReader lines(in);
    std::string line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        bool hex = true;
        for (char c : line) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex) return "frames";
        bool numeric = true;
        for (char c : line)
            numeric = numeric && (std::isdigit(static_cast<unsigned char>(c)) ||
                                  std::strchr("+-.eE,;\t ", c) != nullptr);
        bool separated = line.find_first_of(",;\t") != std::string::npos;
        return numeric || separated ? "csv" : "";
    }
    return "";
}

}  // namespace

std::string detect_format(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open file: " + std::strerror(errno));
    char head[4096];
    in.read(head, sizeof head);
    std::size_t n = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw Error(path + ": cannot read file");
    if (has_edf_signature(head, n)) return "edf";
    if (n >= 4 && std::memcmp(head, "XDF:", 4) == 0) return "xdf";
    const std::string by_extension = format_of_extension(path);
    if (by_extension == "edf" || by_extension == "xdf") return by_extension;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) return "";  // binary
    }
    if (by_extension == "csv") return "csv";
    return format_of_text(std::string(head, n));
}

bool has_recording_extension(const std::string &path) { return !format_of_extension(path).empty(); }

Layout layout_named(const std::string &name, const std::string &what) {
    if (name == "main") return Layout::main;
    if (name == "rv7345") return Layout::rv7345;
    throw Error(what + " must be main or rv7345, not \"" + excerpt(name) + "\"");
}

std::string format_named(const std::string &name, const std::string &what) {
    if (name == "frames" || name == "csv" || name == "edf" || name == "xdf") return name;
    throw Error(what + " must be frames, csv, edf or xdf, not \"" + excerpt(name) + "\"");
}

}  // namespace replay
