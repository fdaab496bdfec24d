// Small EDF, EDF+ and BDF files for the tests: a header of fixed-width ASCII fields (256 bytes,
// then 256 per signal, field by field across the signals), then the data records, each
// signal's samples in turn as little-endian integers of 2 bytes (3 in BDF).
#ifndef REPLAY_TEST_SUPPORT_EDF_WRITER_H
#define REPLAY_TEST_SUPPORT_EDF_WRITER_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace edftest {

struct Signal {
    Signal(std::string l, int n) : label(std::move(l)), samples(n) {}
    std::string label;
    int samples;  // per data record
    std::string unit = "uV";
    std::string physical_min = "-3276.8", physical_max = "3276.7";
    std::string digital_min = "-32768", digital_max = "32767";
    std::string prefilter;
};

struct Header {
    std::vector<Signal> signals;
    long long records = 1;
    std::string duration = "1";  // seconds per data record
    std::string reserved;        // "EDF+C" marks EDF+; a BDF writes "24BIT" when empty
    std::string recording = "Startdate X X X X";
    std::string start_date = "01.01.20", start_time = "00.00.00";
    bool bdf = false;

    std::string text() const {
        auto field = [](std::string v, std::size_t width) {
            v.resize(width, ' ');
            return v;
        };
        const std::size_t n = signals.size();
        std::string h = bdf ? std::string(
                                  "\xFF"
                                  "BIOSEMI")
                            : field("0", 8);
        h += field("X X X X", 80) + field(recording, 80) + start_date + start_time +
             field(std::to_string(256 * (n + 1)), 8) +
             field(reserved.empty() && bdf ? "24BIT" : reserved, 44) +
             field(std::to_string(records), 8) + field(duration, 8) + field(std::to_string(n), 4);
        auto each = [&](std::string Signal::*member, std::size_t width) {
            for (const Signal &s : signals) h += field(s.*member, width);
        };
        each(&Signal::label, 16);
        for (std::size_t i = 0; i < n; ++i) h += field("", 80);  // transducer
        each(&Signal::unit, 8);
        each(&Signal::physical_min, 8);
        each(&Signal::physical_max, 8);
        each(&Signal::digital_min, 8);
        each(&Signal::digital_max, 8);
        each(&Signal::prefilter, 80);
        for (const Signal &s : signals) h += field(std::to_string(s.samples), 8);
        for (std::size_t i = 0; i < n; ++i) h += field("", 32);
        return h;
    }

    // `count` samples of the digital value `digital`.
    std::string samples(long digital, std::size_t count) const {
        std::string bytes;
        for (std::size_t k = 0; k < count; ++k)
            for (int b = 0; b < (bdf ? 3 : 2); ++b)
                bytes += static_cast<char>((static_cast<unsigned long>(digital) >> (8 * b)) & 0xFF);
        return bytes;
    }

    // One data record with every sample `digital`.
    std::string record(long digital) const {
        std::size_t per_record = 0;
        for (const Signal &s : signals) per_record += static_cast<std::size_t>(s.samples);
        return samples(digital, per_record);
    }

    // The header and every data record with every sample `digital`.
    std::string file(long digital) const {
        std::string f = text();
        for (long long r = 0; r < records; ++r) f += record(digital);
        return f;
    }
};

// Fp1 and Fp2 in microvolts, `per_record` samples each; in a BDF one digital step of its 24
// bits is 1 uV (an EDF's is 0.1 uV).
inline Header frontal_pair(int per_record, bool bdf = false) {
    Header h;
    h.bdf = bdf;
    h.signals = {{"Fp1", per_record}, {"Fp2", per_record}};
    if (bdf)
        for (Signal &s : h.signals) {
            s.physical_min = s.digital_min = "-8388608";
            s.physical_max = s.digital_max = "8388607";
        }
    return h;
}

// One time-stamped annotation list: "+onset[\x15duration]", then each text ended by \x14,
// then \0 (a record's first list has one empty text: the record's time).
inline std::string tal(const std::string &onset, const std::string &duration,
                       std::initializer_list<std::string> texts) {
    std::string s = onset + (duration.empty() ? "" : "\x15" + duration) + "\x14";
    for (const std::string &t : texts) s += t + "\x14";
    return s + '\0';
}

// An EDF+ file of one data record of `duration` s per list in `tals`: the signals Fp1 and Fp2
// (`samples` per record, digital 0) unless `samples` is 0, then an annotation signal of 60
// samples per record holding the list; `relaxed` gives that signal the unit, physical range
// and prefilter of the bundled S001R01.edf, which the EDF reader opens only as plain EDF.
inline std::string edf_plus(const std::vector<std::string> &tals, int duration, int samples,
                            bool relaxed = false) {
    Header h;
    if (samples > 0) h.signals = frontal_pair(samples).signals;
    Signal annotation("EDF Annotations", 60);
    annotation.unit = "";
    annotation.physical_min = "-1";
    annotation.physical_max = "1";
    if (relaxed) {
        annotation.unit = "-";
        annotation.physical_min = "-32768";
        annotation.physical_max = "32767";
        annotation.prefilter = "HP:0Hz LP:0Hz N:0Hz";
    }
    h.signals.push_back(annotation);
    h.records = static_cast<long long>(tals.size());
    h.duration = std::to_string(duration);
    h.reserved = "EDF+C";
    h.recording = "Startdate 09-SEP-2001 X X X";
    h.start_date = "09.09.01";
    h.start_time = "01.46.40";
    std::string f = h.text();
    for (const std::string &tal : tals) {
        f += h.samples(0, 2 * static_cast<std::size_t>(samples));
        std::string a = tal;
        a.resize(120, '\0');
        f += a;
    }
    return f;
}

}  // namespace edftest

#endif
