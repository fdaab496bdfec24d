// The header of an EDF, EDF+ or BDF file: a fixed part of 256 bytes, then 256 bytes per
// signal, each signal field's values side by side for every signal in turn; every field is
// ASCII text padded with spaces.
#ifndef REPLAY_READING_EDF_HEADER_H
#define REPLAY_READING_EDF_HEADER_H

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace replay {

struct EdfField {
    std::size_t offset, width;  // a signal field's offset is per signal, times the signals
};

constexpr std::size_t kEdfFixedBytes = 256;
constexpr std::size_t kEdfSignalBytes = 256;  // per signal

// Fields of the fixed part.
constexpr EdfField kEdfHeaderBytes{184, 8};
constexpr EdfField kEdfReserved{192, 44};  // "EDF+C", "EDF+D" (or "BDF+...") in EDF+
constexpr EdfField kEdfRecords{236, 8};    // -1: not known when the file was written
constexpr EdfField kEdfSignals{252, 4};

// Fields of each signal.
constexpr EdfField kEdfLabel{0, 16};
constexpr EdfField kEdfUnit{96, 8};
constexpr EdfField kEdfSamplesPerRecord{216, 8};

// Most signals read: 4,096 make a header of 1 MiB, many times the signals of any EEG
// amplifier and more than EDFlib opens (640).
constexpr long kMaxEdfSignals = 4096;

// Whether the first bytes of a file are an EDF header's ("0" and seven spaces) or a BDF
// header's (0xFF and "BIOSEMI").
bool has_edf_signature(const char *head, std::size_t n);

class EdfHeader {
  public:
    // Reads the fixed part and, when it gives from 1 to kMaxEdfSignals signals, as much of
    // the signal part as `in` holds.
    explicit EdfHeader(std::istream &in);

    const std::string &bytes() const { return bytes_; }  // as stored, or as much as was read
    bool has_fixed_part() const { return bytes_.size() >= kEdfFixedBytes; }
    bool bdf() const { return !bytes_.empty() && static_cast<unsigned char>(bytes_[0]) == 0xFF; }
    bool plus() const;  // EDF+ or BDF+
    // The signals the fixed part gives, when from 1 to kMaxEdfSignals; else 0.
    long signals() const { return signals_; }
    // Whether the file holds the whole signal part.
    bool complete() const {
        return signals_ > 0 &&
               bytes_.size() == kEdfFixedBytes * static_cast<std::size_t>(signals_ + 1);
    }

    // Why a file of `file_size` bytes cannot hold what the header describes (its fixed part,
    // its signal part, and its data records when their count is known), or "".
    std::string truncation(long long file_size) const;

    // A field's text without the spaces after it ("" beyond what was read).
    std::string text(EdfField f) const;
    std::string text(EdfField f, long signal) const;
    // A field's whole number (spaces around it allowed), if it is one.
    std::optional<long> number(EdfField f) const;
    std::optional<long> number(EdfField f, long signal) const;

  private:
    std::string bytes_;
    long signals_ = 0;
};

}  // namespace replay

#endif
