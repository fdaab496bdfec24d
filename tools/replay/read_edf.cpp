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

#include "annotations.h"
#include "input.h"

namespace replay {

namespace {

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

// An EDF+ header that EDFlib finds not compliant (for example an annotation
// signal with a unit) is retried as plain EDF from a temporary copy whose
// "EDF+C" mark is blanked: the signals and samples are the same.
std::string plain_edf_copy(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 256 || bytes.compare(192, 4, "EDF+") != 0) return "";
    bytes.replace(192, 5, "     ");
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/alg-replay-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return "";
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!ok) {
        std::remove(buf.data());
        return "";
    }
    return buf.data();
}

}  // namespace

Recording read_edf(const std::string &path, const InputOptions &options) {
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

    Recording rec;
    rec.path = path;
    static const char *const kTypes[] = {"EDF", "EDF+", "BDF", "BDF+"};
    rec.format = hdr->filetype >= 0 && hdr->filetype <= 3 ? kTypes[hdr->filetype] : "EDF";
    if (!temp.empty()) rec.format = "EDF+";
    rec.start_time =
        civil_seconds(hdr->startdate_year, hdr->startdate_month, hdr->startdate_day,
                      hdr->starttime_hour, hdr->starttime_minute,
                      hdr->starttime_second + static_cast<double>(hdr->starttime_subsecond) * 1e-7);
    std::vector<std::string> labels;
    for (int i = 0; i < hdr->edfsignals && i < EDFLIB_MAXSIGNALS; ++i)
        labels.push_back(hdr->signalparam[i].label);
    int chosen[2];
    choose_channels(labels, options, path, chosen);
    if (hdr->datarecord_duration <= 0) throw Error(path + ": data record duration is not positive");
    for (int c = 0; c < 2; ++c) {
        const edf_param_struct &sig = hdr->signalparam[chosen[c]];
        std::string label = sig.label;
        while (!label.empty() && label.back() == ' ') label.pop_back();
        rec.labels[c] = label;
        double scale = microvolts_per_unit(sig.physdimension);
        if (scale == 0.0)
            throw Error(path + ": channel \"" + label + "\" is in \"" + sig.physdimension +
                        "\", not a voltage");
        double rate = static_cast<double>(sig.smp_in_datarecord) * EDFLIB_TIME_DIMENSION /
                      static_cast<double>(hdr->datarecord_duration);
        if (!(rate > 0)) throw Error(path + ": channel \"" + label + "\" has no samples");
        check_rate(rate, path + ": channel \"" + label + "\"");
        if (c == 0) rec.source_rate = rate;
        long long n = sig.smp_in_file;
        if (n < 0 || static_cast<double>(n) * kRate / rate > static_cast<double>(kMaxSamples))
            throw Error(path + ": recording too long to replay");
        std::vector<double> raw(static_cast<std::size_t>(n));
        if (n > 0) {
            if (edfseek(closer.handle, chosen[c], 0, EDFSEEK_SET) < 0 ||
                edfread_physical_samples(closer.handle, chosen[c], static_cast<int>(n),
                                         raw.data()) != n)
                throw Error(path + ": read error in channel \"" + label + "\"");
        }
        GapFiller filler(options.fill_gaps);
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!filler.add(raw[i] * scale))
                throw Error(gap_error(
                    path,
                    " data record " +
                        std::to_string(i / static_cast<std::size_t>(sig.smp_in_datarecord) + 1) +
                        ", channel \"" + label + "\"",
                    options.fill_gaps));
        raw = filler.finish(rec.filled);
        if (c == 0 || raw.size() < rec.source_samples) rec.source_samples = raw.size();
        rec.samples[c] = resample_to_rate(raw, rate);
    }
    std::size_t len = std::min(rec.samples[0].size(), rec.samples[1].size());
    rec.samples[0].resize(len);
    rec.samples[1].resize(len);
    return rec;
}

}  // namespace replay
