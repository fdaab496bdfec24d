// EDF, EDF+ and BDF through EDFlib; physical values converted to microvolts.
#include <edflib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "reading/channels.h"
#include "reading/dates.h"
#include "reading/edf_header.h"
#include "reading/readers.h"
#include "reading/units.h"
#include "reading/utf8.h"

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

static_assert(EDFLIB_MAXSIGNALS <= kMaxEdfSignals, "the header of every file EDFlib opens is read");

// The header as stored, read here directly for what EDFlib does not say: the size the
// header describes, and labels and units in bytes EDFlib refuses (old headers hold Latin-1,
// such as "\xB5V").
struct StoredHeader {
    long long file_size = 0;
    EdfHeader header;

    explicit StoredHeader(std::ifstream &&in)
        : file_size(in ? static_cast<long long>(in.tellg()) : 0), header(in.seekg(0)) {}

    // Why the file cannot hold what its header describes, or "".
    std::string truncation() const { return header.truncation(file_size); }
};

// An EDF+ header that EDFlib finds not compliant (for example an annotation signal with a
// unit), or a header holding bytes outside printable ASCII, is retried as plain EDF from a
// copy in memory (gone with the process) whose "EDF+" mark is blanked and whose other header
// bytes outside printable ASCII read '?': the signals and samples are the same.
class PlainCopy {
  public:
    PlainCopy(const std::string &path, const EdfHeader &stored) {
        std::string header = stored.bytes();
        if (!stored.has_fixed_part()) return;
        if (stored.plus()) header.replace(kEdfReserved.offset, 5, "     ");
        for (std::size_t i = 8; i < header.size(); ++i)
            if (header[i] < 0x20 || header[i] > 0x7E) header[i] = '?';
        std::ifstream in(path, std::ios::binary);
        fd_ = memfd_create("alg-replay-edf", MFD_CLOEXEC);
        if (!in || fd_ < 0 || !put(header.data(), header.size())) return;
        in.seekg(static_cast<std::streamoff>(header.size()));
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
            if (!put(chunk.data(), static_cast<std::size_t>(in.gcount()))) return;
        if (in.bad()) return;
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~PlainCopy() {
        if (fd_ >= 0) close(fd_);
    }
    PlainCopy(const PlainCopy &) = delete;
    PlainCopy &operator=(const PlainCopy &) = delete;
    // Where EDFlib opens the copy; empty when none could be made.
    const std::string &path() const { return path_; }

  private:
    bool put(const char *data, std::size_t n) {
        while (n > 0) {
            ssize_t w = write(fd_, data, n);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    int fd_ = -1;
    std::string path_;
};

// Samples of one channel read at a time.
constexpr long long kPieceSamples = 1 << 16;

}  // namespace

void read_edf(const std::string &path, const InputOptions &options, Recording &rec,
              ChannelSink &out, const Progress &progress) {
    std::unique_ptr<edf_hdr_struct> hdr(new edf_hdr_struct());
    const StoredHeader stored(std::ifstream(path, std::ios::binary | std::ios::ate));
    std::unique_ptr<PlainCopy> copy;
    if (edfopen_file_readonly(path.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        int code = hdr->filetype;
        if (code == EDFLIB_NO_SUCH_FILE_OR_DIRECTORY)
            throw Error(path + ": cannot open file: " + std::strerror(errno ? errno : ENOENT));
        std::string why = stored.truncation();
        if (code == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS && why.empty())
            copy.reset(new PlainCopy(path, stored.header));
        if (!copy || copy->path().empty() ||
            edfopen_file_readonly(copy->path().c_str(), hdr.get(),
                                  EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0)
            throw Error(path + ": not a readable EDF/EDF+/BDF file (" +
                        (why.empty() ? open_error(code) : why) + ")");
    }
    struct Closer {
        int handle;
        ~Closer() { edfclose_file(handle); }
    } closer{hdr->handle};

    static const char *const kTypes[] = {"EDF", "EDF+", "BDF", "BDF+"};
    rec.format = hdr->filetype >= 0 && hdr->filetype <= 3 ? kTypes[hdr->filetype] : "EDF";
    // The copy is plain EDF of every signal in the header's order: its labels and units
    // are the header's own where EDFlib read '?' for bytes it refuses.
    const EdfHeader &header = stored.header;
    auto own = [&](EdfField field, int i, const char *read) {
        const std::string text = copy && header.complete() && i < header.signals()
                                     ? header.text(field, i)
                                     : std::string();
        bool ascii = true;
        for (char c : text) ascii = ascii && c >= 0x20 && c <= 0x7E;
        return ascii ? std::string(read) : utf8_text(text);
    };
    if (copy) rec.format = std::string(header.bdf() ? "BDF" : "EDF") + (header.plus() ? "+" : "");
    std::vector<std::string> labels, units;
    for (int i = 0; i < hdr->edfsignals && i < EDFLIB_MAXSIGNALS; ++i) {
        labels.push_back(own(kEdfLabel, i, hdr->signalparam[i].label));
        units.push_back(own(kEdfUnit, i, hdr->signalparam[i].physdimension));
    }
    rec.start_time =
        civil_seconds(hdr->startdate_year, hdr->startdate_month, hdr->startdate_day,
                      hdr->starttime_hour, hdr->starttime_minute,
                      hdr->starttime_second + static_cast<double>(hdr->starttime_subsecond) * 1e-7);
    int chosen[2];
    choose_channels(labels, options, path, chosen);
    if (hdr->datarecord_duration <= 0) throw Error(path + ": data record duration is not positive");
    double rate[2], scale[2];
    long long per_record[2];
    for (int c = 0; c < 2; ++c) {
        const edf_param_struct &sig = hdr->signalparam[chosen[c]];
        std::string label = labels[static_cast<std::size_t>(chosen[c])];
        while (!label.empty() && label.back() == ' ') label.pop_back();
        rec.labels[c] = label;
        const std::string &unit = units[static_cast<std::size_t>(chosen[c])];
        scale[c] = microvolts_per_unit(unit);
        if (scale[c] == 0.0)
            throw Error(path + ": channel \"" + label + "\" is in \"" + unit + "\", not a voltage");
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
    // Pieces of at most kPieceSamples, the channel behind in time next, so that records of
    // any length keep the two channels in step.
    const long long records = hdr->datarecords_in_file;
    const long long total[2] = {records * per_record[0], records * per_record[1]};
    long long done[2] = {0, 0};
    std::vector<double> samples;
    while (done[0] < total[0] || done[1] < total[1]) {
        auto seconds = [&](int k) { return static_cast<double>(done[k]) / rate[k]; };
        const int c =
            done[0] < total[0] && (done[1] >= total[1] || seconds(0) <= seconds(1)) ? 0 : 1;
        const long long n = std::min(kPieceSamples, total[c] - done[c]);
        samples.resize(static_cast<std::size_t>(n));
        if (edfread_physical_samples(closer.handle, chosen[c], static_cast<int>(n),
                                     samples.data()) != n)
            throw Error(path + ": read error in channel \"" + rec.labels[c] + "\"");
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (!out.add(c, samples[i] * scale[c]))
                throw Error(gap_error(
                    path,
                    " data record " +
                        std::to_string((done[c] + static_cast<long long>(i)) / per_record[c] + 1) +
                        ", channel \"" + rec.labels[c] + "\"",
                    options.fill_gaps));
        done[c] += n;
        if (progress)
            progress(static_cast<double>(done[0] + done[1]) /
                     static_cast<double>(total[0] + total[1]));
    }
}

}  // namespace replay
