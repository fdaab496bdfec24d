// The header of an EDF, EDF+ or BDF file.
#include "reading/edf_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reading/text.h"

namespace replay {

bool has_edf_signature(const char *head, std::size_t n) {
    return n >= 8 &&
           (std::memcmp(head, "0       ", 8) == 0 || (static_cast<unsigned char>(head[0]) == 0xFF &&
                                                      std::memcmp(head + 1, "BIOSEMI", 7) == 0));
}

EdfHeader::EdfHeader(std::istream &in) {
    bytes_.resize(kEdfFixedBytes);
    in.read(&bytes_[0], static_cast<std::streamsize>(kEdfFixedBytes));
    bytes_.resize(static_cast<std::size_t>(in.gcount()));
    const long given = number(kEdfSignals).value_or(0);
    if (!has_fixed_part() || given < 1 || given > kMaxEdfSignals) return;
    signals_ = given;
    std::string part(static_cast<std::size_t>(signals_) * kEdfSignalBytes, '\0');
    in.read(&part[0], static_cast<std::streamsize>(part.size()));
    bytes_.append(part, 0, static_cast<std::size_t>(in.gcount()));
}

bool EdfHeader::plus() const {
    return has_fixed_part() && (bytes_.compare(kEdfReserved.offset, 4, "EDF+") == 0 ||
                                bytes_.compare(kEdfReserved.offset, 4, "BDF+") == 0);
}

std::string EdfHeader::truncation(long long file_size) const {
    if (!has_fixed_part())
        return "truncated: " + std::to_string(file_size) + " bytes, less than the " +
               std::to_string(kEdfFixedBytes) + " of a header";
    const long n = signals();
    if (n == 0) return "";
    double described = static_cast<double>(kEdfFixedBytes) * static_cast<double>(n + 1);
    if (complete()) {
        double per_record = 0;
        for (long i = 0; i < n; ++i) {
            const long samples = number(kEdfSamplesPerRecord, i).value_or(-1);
            per_record =
                samples < 0 || per_record < 0 ? -1 : per_record + static_cast<double>(samples);
        }
        const long records = number(kEdfRecords).value_or(-1);
        if (records < 0 || per_record < 0) return "";
        const double sample_bytes = bdf() ? 3 : 2;
        described += static_cast<double>(records) * per_record * sample_bytes;
    }
    if (static_cast<double>(file_size) >= described) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", described);
    return "truncated: the header describes " + std::string(text) + " bytes, the file has " +
           std::to_string(file_size);
}

std::string EdfHeader::text(EdfField f) const {
    if (f.offset >= bytes_.size()) return "";
    std::string t = bytes_.substr(f.offset, f.width);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

std::string EdfHeader::text(EdfField f, long signal) const {
    const std::size_t n = static_cast<std::size_t>(signals_);
    return text(
        {kEdfFixedBytes + f.offset * n + f.width * static_cast<std::size_t>(signal), f.width});
}

namespace {

std::optional<long> whole_number(const std::string &field) {
    const std::string t = trimmed(field);
    char *end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);  // 8 digits at most: no overflow
    if (t.empty() || end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<long> EdfHeader::number(EdfField f) const { return whole_number(text(f)); }

std::optional<long> EdfHeader::number(EdfField f, long signal) const {
    return whole_number(text(f, signal));
}

}  // namespace replay
