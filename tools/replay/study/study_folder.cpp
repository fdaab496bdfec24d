// The lock of a study's folder, and the temporary files of runs that ended without removing
// them (a study killed by SIGKILL: its workers are killed with it).
#include "study/study_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reading/recording.h"
#include "study/find.h"

namespace replay {

namespace {

constexpr const char *kTemporary = ".tmp-";

// The digits at s[at...] up to `end` as a number; false when there are none or others.
bool digits(const std::string &s, std::size_t at, std::size_t end, long &value) {
    if (at >= end || end - at > 9) return false;
    value = 0;
    for (std::size_t k = at; k < end; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        value = value * 10 + (s[k] - '0');
    }
    return true;
}

// The process of a study temporary's name (NAME.tmp-PID-K), else 0.
pid_t run_of(const std::string &name) {
    const std::size_t tmp = name.rfind(kTemporary);
    if (tmp == std::string::npos) return 0;
    const std::size_t at = tmp + std::strlen(kTemporary), dash = name.find('-', at);
    long pid, k;
    if (dash == std::string::npos || !digits(name, at, dash, pid) ||
        !digits(name, dash + 1, name.size(), k))
        return 0;
    return static_cast<pid_t>(pid);
}

bool running(pid_t pid) { return pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM); }

std::string holder_of(int fd) {
    char buf[32] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    long pid;
    std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return digits(text, 0, text.size(), pid) ? " (process " + text + ")" : "";
}

}  // namespace

std::string lock_path(const std::string &outdir) { return outdir + "/study.lock"; }

FolderLock::FolderLock(const std::string &outdir) : path_(lock_path(outdir)) {
    // A lock file removed by its study between our open and our flock is another file than
    // the one at the path now: open again.
    for (;;) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) throw Error(path_ + ": cannot make the lock file: " + std::strerror(errno));
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const std::string holder = holder_of(fd_);
            close(fd_);
            if (error == EWOULDBLOCK)
                throw Error(outdir + ": another study" + holder + " is writing to this folder (" +
                            path_ + ")");
            throw Error(path_ + ": cannot lock: " + std::strerror(error));
        }
        struct stat held, now;
        if (fstat(fd_, &held) == 0 && stat(path_.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            break;
        close(fd_);
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        const int error = errno;
        unlink(path_.c_str());
        close(fd_);
        throw Error(path_ + ": cannot write: " + std::strerror(error));
    }
}

FolderLock::~FolderLock() {
    unlink(path_.c_str());  // while held: the next study makes a new one
    close(fd_);
}

std::string temporary_suffix(pid_t run, std::size_t k) {
    return std::to_string(run) + "-" + std::to_string(k);
}

void remove_dead_temporaries(const std::string &outdir, const std::set<std::string> &keep) {
    DIR *d = opendir(outdir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const pid_t run = run_of(e->d_name);
        const std::string path = outdir + "/" + e->d_name;
        struct stat st;
        if (run > 0 && !running(run) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            !keep.count(real_path(path)))
            unlink(path.c_str());
    }
    closedir(d);
}

}  // namespace replay
