// Output files written all or nothing, and their temporary files removed on every path out.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reading/recording.h"
#include "writing/output_files.h"
#include "writing/output_paths.h"

namespace replay {

namespace {

// The temporary files that exist now, for the signal handler: a fixed table that the handler
// reads while the signals are blocked for every change of it.
constexpr int kMaxTemporaries = 64;
char *g_temporaries[kMaxTemporaries];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_reraise(int sig) {
    for (char *path : g_temporaries)
        if (path) unlink(path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Blocks the signals for its lifetime.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

  private:
    sigset_t old_;
};

// False when the table is full (or memory ran out).
bool track(const char *path) {
    for (char *&slot : g_temporaries)
        if (!slot) return (slot = strdup(path)) != nullptr;
    return false;
}

void untrack(const std::string &path) {
    SignalsBlocked blocked;
    for (char *&slot : g_temporaries)
        if (slot && path == slot) {
            std::free(slot);
            slot = nullptr;
        }
}

}  // namespace

void on_stop_signals(void (*handler)(int)) {
    for (int sig : kSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = handler;
        sigemptyset(&act.sa_mask);
        for (int other : kSignals) sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, nullptr);
    }
}

void remove_temporaries_on_signals() { on_stop_signals(remove_and_reraise); }

OutputFiles::~OutputFiles() {
    for (const auto &f : files_) {
        std::remove(f.first.c_str());
        untrack(f.first);
    }
}

std::string OutputFiles::temporary(const std::string &path) {
    std::string name = path + ".tmp-" + (suffix_.empty() ? "XXXXXX" : suffix_);
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd;
    {
        SignalsBlocked blocked;  // no temporary file the handler does not know
        fd = suffix_.empty() ? mkstemp(buf.data())
                             : open(buf.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 && !track(buf.data())) {
            close(fd);
            std::remove(buf.data());
            throw Error(path + ": cannot write: too many temporary files");
        }
    }
    if (fd < 0) throw Error(path + ": cannot write: " + std::strerror(errno));
    files_.emplace_back(buf.data(), path);
    mode_t mask = umask(0);  // made private: give it the usual mode
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return buf.data();
}

void OutputFiles::add(const std::string &path, const std::string &text) {
    auto put = [](std::FILE *f, const std::string &t) { std::fwrite(t.data(), 1, t.size(), f); };
    if (path == kStandardOutput)  // written at commit: a copy
        add_stream(path, [put, text](std::FILE *f) { put(f, text); });
    else
        add_stream(path, [put, &text](std::FILE *f) { put(f, text); });
}

void OutputFiles::add_stream(const std::string &path,
                             const std::function<void(std::FILE *)> &write) {
    if (path == kStandardOutput) {
        standard_output_ = write;
        return;
    }
    add(path, [&write](const std::string &temp) {
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(temp.c_str(), "w"),
                                                          std::fclose);
        if (!f) throw Error("write error");
        write(f.get());
        const bool ok = !std::ferror(f.get());
        if (std::fclose(f.release()) != 0 || !ok) throw Error("write error");
    });
}

void OutputFiles::add(const std::string &path,
                      const std::function<void(const std::string &)> &write) {
    std::string temp = temporary(path);
    try {
        write(temp);
    } catch (const Error &e) {
        throw Error(path + ": cannot write: " + e.what());
    }
}

void OutputFiles::commit() {
    for (const auto &f : files_) check_replaceable(f.second);  // nothing changed since the start
    SignalsBlocked blocked;                                    // every file in place, or none
    std::size_t placed = 0;
    auto remove_placed = [&]() {
        for (std::size_t k = 0; k < placed; ++k) std::remove(files_[k].second.c_str());
        files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(placed));
    };
    auto undo = [&](const std::string &message) {
        remove_placed();
        throw Error(message);
    };
    for (; placed < files_.size(); ++placed)
        if (std::rename(files_[placed].first.c_str(), files_[placed].second.c_str()) != 0)
            undo(files_[placed].second + ": cannot write: " + std::strerror(errno));
        else
            untrack(files_[placed].first);
    if (standard_output_) {
        try {
            standard_output_(stdout);
        } catch (...) {
            remove_placed();
            throw;
        }
        if (std::ferror(stdout) || std::fflush(stdout) != 0)
            undo(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    files_.clear();
}

}  // namespace replay
