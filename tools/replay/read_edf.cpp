// EDF, EDF+ and BDF through EDFlib; physical values converted to microvolts.
#include <edflib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "input.h"

namespace replay {

namespace {

// Turns two chosen channels of an EDF or BDF recording into a stream of microvolt samples. The raw
// header is parsed first, because its sizes explain a failed open and its bytes feed the fallback
// copy. If EDFlib then refuses the file for format errors and no data is missing, the copy is
// opened instead. Both channels pass their unit, rate and length checks before the output stream
// starts, and samples then flow in batches of data records, one channel after the other. Failures
// in reading leave as Error exceptions, with destructors releasing the handle and the copy.
const char *open_error(int code) {
    switch (code) {
        case EDFLIB_MALLOC_ERROR:
            return "out of memory";
        case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY:
            return "cannot open file";
        case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS:
            return "format errors in the header";
        case EDFLIB_MAXFILES_REACHED:
            return "too many open files";
        case EDFLIB_FILE_READ_ERROR:
            return "read error";
        case EDFLIB_FILE_ALREADY_OPENED:
            return "file already open";
        case EDFLIB_FILETYPE_ERROR:
            return "unknown file type";
        case EDFLIB_FILE_IS_DISCONTINUOUS:
            return "discontinuous EDF+D/BDF+D files are not supported";
        default:
            return "cannot read the file";
    }
}

// Microvolts per physical unit, or 0 for a unit that is not a voltage.
double microvolts_per_unit(std::string unit) {
    while (!unit.empty() && unit.back() == ' ') unit.pop_back();
    if (unit.empty() || unit == "uV" || unit == "\xC2\xB5V" || unit == "\xB5V" || unit == "UV")
        return 1.0;  // a blank unit is taken as microvolts
    if (unit == "mV") return 1e3;
    if (unit == "V") return 1e6;
    if (unit == "nV") return 1e-3;
    return 0.0;
}

// An EDF+ header that EDFlib finds not compliant (for example an annotation
// signal with a unit) is retried as plain EDF from a temporary copy whose
// "EDF+C" mark is blanked: the signals and samples are the same.
std::string plain_edf_copy(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char head[256];
    if (!in.read(head, sizeof head) || std::memcmp(head + 192, "EDF+", 4) != 0) return "";
    std::memcpy(head + 192, "     ", 5);
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/alg-replay-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return "";
    bool ok = write(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    std::vector<char> piece(1 << 16);
    while (ok && in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        ssize_t n = in.gcount();
        ok = n == 0 || write(fd, piece.data(), static_cast<std::size_t>(n)) == n;
    }
    ok = ok && !in.bad();
    close(fd);
    if (!ok) {
        std::remove(buf.data());
        return "";
    }
    return buf.data();
}

// Data records read at a time.
constexpr long long kRecordsPerRead = 64;

}  // namespace

void read_edf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelStream &out, const Progress &progress) {
    std::unique_ptr<edf_hdr_struct> hdr(new edf_hdr_struct());
    std::string opened = path;
    std::string temp;
    if (edfopen_file_readonly(path.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        int code = hdr->filetype;
        if (code == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS) temp = plain_edf_copy(path);
        if (temp.empty() ||
            edfopen_file_readonly(temp.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
            if (!temp.empty()) std::remove(temp.c_str());
            if (code == EDFLIB_NO_SUCH_FILE_OR_DIRECTORY)
                throw Error(path + ": cannot open file: " + std::strerror(errno ? errno : ENOENT));
            throw Error(path + ": not a readable EDF/EDF+/BDF file (" + open_error(code) + ")");
        }
    }
    struct Closer {
        int handle;
        std::string temp;
        ~Closer() {
            edfclose_file(handle);
            if (!temp.empty()) std::remove(temp.c_str());
        }
    } closer{hdr->handle, temp};

    static const char *const kTypes[] = {"EDF", "EDF+", "BDF", "BDF+"};
    rec.format = hdr->filetype >= 0 && hdr->filetype <= 3 ? kTypes[hdr->filetype] : "EDF";
    if (!temp.empty()) rec.format = "EDF+";
    std::vector<std::string> labels;
    for (int i = 0; i < hdr->edfsignals && i < EDFLIB_MAXSIGNALS; ++i)
        labels.push_back(hdr->signalparam[i].label);
    int chosen[2];
    choose_channels(labels, options, path, chosen);
    if (hdr->datarecord_duration <= 0) throw Error(path + ": data record duration is not positive");
    double rate[2], scale[2];
    long long per_record[2];
    for (int c = 0; c < 2; ++c) {
        const edf_param_struct &sig = hdr->signalparam[chosen[c]];
        std::string label = sig.label;
        while (!label.empty() && label.back() == ' ') label.pop_back();
        rec.labels[c] = label;
        scale[c] = microvolts_per_unit(sig.physdimension);
        if (scale[c] == 0.0)
            throw Error(path + ": channel \"" + label + "\" is in \"" + sig.physdimension +
                        "\", not a voltage");
        per_record[c] = sig.smp_in_datarecord;
        rate[c] = static_cast<double>(sig.smp_in_datarecord) * EDFLIB_TIME_DIMENSION /
                  static_cast<double>(hdr->datarecord_duration);
        if (!(rate[c] > 0)) throw Error(path + ": channel \"" + label + "\" has no samples");
        check_rate(rate[c], path + ": channel \"" + label + "\"");
        long long n = sig.smp_in_file;
        if (n < 0 || static_cast<double>(n) * kRate / rate[c] > static_cast<double>(kMaxSamples))
            throw too_long(path);
        if (edfseek(closer.handle, chosen[c], 0, EDFSEEK_SET) < 0)
            throw Error(path + ": read error in channel \"" + label + "\"");
    }
    rec.source_rate = rate[0];
    out.start(rate[0], rate[1]);
    const long long records = hdr->datarecords_in_file;
    std::vector<double> raw;
    for (long long first = 0; first < records; first += kRecordsPerRead) {
        const long long count = std::min(kRecordsPerRead, records - first);
        for (int c = 0; c < 2; ++c) {
            const long long n = count * per_record[c];
            raw.resize(static_cast<std::size_t>(n));
            if (edfread_physical_samples(closer.handle, chosen[c], static_cast<int>(n),
                                         raw.data()) != n)
                throw Error(path + ": read error in channel \"" + rec.labels[c] + "\"");
            for (std::size_t i = 0; i < raw.size(); ++i)
                if (!out.add(c, raw[i] * scale[c]))
                    throw Error(gap_error(
                        path,
                        " data record " +
                            std::to_string(first + static_cast<long long>(i) / per_record[c] + 1) +
                            ", channel \"" + rec.labels[c] + "\"",
                        options.fill_gaps));
        }
        if (progress) progress(static_cast<double>(first + count) / static_cast<double>(records));
    }
}

}  // namespace replay
