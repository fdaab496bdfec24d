#include "streaming/window_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "reading/recording.h"

namespace replay {

namespace {

// A window in the file: its fields one after the other, without the struct's padding.
constexpr std::size_t kRecord =
    sizeof(double) + 3 * sizeof(int) + (kIndexCount + kEnergyCount) * sizeof(double);
constexpr std::size_t kChunkBytes = WindowList::kChunk * kRecord;

template <class Field>
char *put(char *p, const Field &f) {
    std::memcpy(p, &f, sizeof f);
    return p + sizeof f;
}

template <class Field>
const char *get(const char *p, Field &f) {
    std::memcpy(&f, p, sizeof f);
    return p + sizeof f;
}

void pack(const Window &w, char *p) {
    p = put(put(put(p, w.time), w.sqd), w.is_valid);
    put(put(p, w.index), w.energy);
}

void unpack(const char *p, Window &w) {
    p = get(get(get(p, w.time), w.sqd), w.is_valid);
    get(get(p, w.index), w.energy);
}

}  // namespace

WindowList::WindowList(const std::string &folder)
    : fd_(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)), folder_(folder) {}

WindowList::WindowList(WindowList &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)),
      spilled_(std::exchange(other.spilled_, 0)),
      held_(std::move(other.held_)) {}

WindowList &WindowList::operator=(WindowList &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::move(other.folder_);
        spilled_ = std::exchange(other.spilled_, 0);
        held_ = std::move(other.held_);
    }
    return *this;
}

WindowList::~WindowList() {
    if (fd_ >= 0) close(fd_);
}

void WindowList::push_back(const Window &w) {
    held_.push_back(w);
    if (in_file() && held_.size() == kChunk) spill();
}

void WindowList::clear() {
    held_.clear();
    spilled_ = 0;
    if (in_file() && ftruncate(fd_, 0) != 0) failed("cannot empty");
}

// A file error: out of memory as such, the rest naming the folder and the cause.
void WindowList::failed(const char *what) const {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw Error(std::string(what) + " the scratch file of the windows in " + folder_ + ": " +
                std::strerror(errno ? errno : EIO));
}

// Appends the held chunk to the file.
void WindowList::spill() {
    std::vector<char> bytes(kChunkBytes);
    for (std::size_t i = 0; i < kChunk; ++i) pack(held_[i], bytes.data() + i * kRecord);
    for (std::size_t done = 0; done < kChunkBytes;) {
        errno = 0;
        const ssize_t n = pwrite(fd_, bytes.data() + done, kChunkBytes - done,
                                 static_cast<off_t>(spilled_ * kRecord + done));
        if (n <= 0) failed("cannot write");
        done += static_cast<std::size_t>(n);
    }
    spilled_ += kChunk;
    held_.clear();
}

void WindowList::read_chunk(std::size_t first, std::vector<Window> &chunk) const {
    std::vector<char> bytes(kChunkBytes);
    for (std::size_t done = 0; done < kChunkBytes;) {
        errno = 0;
        const ssize_t n = pread(fd_, bytes.data() + done, kChunkBytes - done,
                                static_cast<off_t>(first * kRecord + done));
        if (n <= 0) failed("cannot read");
        done += static_cast<std::size_t>(n);
    }
    chunk.resize(kChunk);
    for (std::size_t i = 0; i < kChunk; ++i) unpack(bytes.data() + i * kRecord, chunk[i]);
}

}  // namespace replay
