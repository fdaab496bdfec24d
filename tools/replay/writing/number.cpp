// Numbers and strings as the outputs write them, and text written into memory.
#include "writing/number.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "reading/recording.h"
#include "reading/utf8.h"

namespace replay {

TextStream::TextStream() : f(open_memstream(&buffer_, &size_)) {
    if (!f) throw std::bad_alloc();
}

TextStream::~TextStream() {
    if (f) std::fclose(f);
    std::free(buffer_);
}

std::string TextStream::str() {
    if (std::fflush(f) != 0) throw std::bad_alloc();
    return std::string(buffer_, size_);
}

void json_string(std::FILE *f, const std::string &bytes) {
    std::fputc('"', f);
    for (char ch : utf8_text(bytes)) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            std::fprintf(f, "\\%c", static_cast<int>(c));
        else if (c < 0x20)
            std::fprintf(f, "\\u%04x", c);
        else
            std::fputc(c, f);
    }
    std::fputc('"', f);
}

namespace {

// The shortest decimal that reads back as the same double, in printf's %g form ("0.0001",
// "1e+308").
std::string shortest(double v) {
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    return std::string(buf, r.ptr);
}

// Beyond this, "%.Nf" writes every digit of the integer part.
constexpr double kLongestFixed = 1e21;

}  // namespace

void write_failed() {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw Error(errno ? std::strerror(errno) : "write error");
}

void put_number(std::FILE *f, double v) {
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    std::fwrite(buf, 1, static_cast<std::size_t>(r.ptr - buf), f);
}

void json_number(std::FILE *f, double v) {
    if (std::isfinite(v))
        put_number(f, v);
    else
        std::fputs("null", f);
}

std::string number(double v, int decimals, bool exact) {
    char buf[64];
    if (exact) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
    } else if (std::isnan(v)) {
        return "nan";
    } else if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    } else if (std::fabs(v) >= kLongestFixed) {
        return shortest(v);
    } else {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    return buf;
}

std::string number_as_given(double v, int decimals) {
    const std::string fixed = number(v, decimals, false);
    return std::strtod(fixed.c_str(), nullptr) == v ? fixed : shortest(v);
}

}  // namespace replay
