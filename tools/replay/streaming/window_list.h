// The evaluated windows of a replay, kept for the JSON document and the chart.
#ifndef REPLAY_STREAMING_WINDOW_LIST_H
#define REPLAY_STREAMING_WINDOW_LIST_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "streaming/window.h"

namespace replay {

// Windows in the order added, held in small fixed-size blocks (no array that doubles as it
// grows). Made with a folder, it keeps them in an unnamed file there (one that no path ever
// names, so nothing is left behind on any way out), in memory only the last
// kChunk; where the folder's file system cannot make such a file, it keeps them in memory.
// Read back in order, a chunk at a time.
class WindowList {
  public:
    static constexpr std::size_t kChunk = 4096;  // windows written or read at once (600 kB each)
    WindowList() = default;
    explicit WindowList(const std::string &folder);
    WindowList(WindowList &&other) noexcept;
    WindowList &operator=(WindowList &&other) noexcept;
    WindowList(const WindowList &) = delete;
    WindowList &operator=(const WindowList &) = delete;
    ~WindowList();

    void push_back(const Window &w);
    std::size_t size() const { return spilled_ + held_.size(); }
    bool empty() const { return size() == 0; }
    bool in_file() const { return fd_ >= 0; }
    void clear();

    // Calls visit(const Window &) for each window, in order.
    template <class Visit>
    void for_each(Visit visit) const {
        std::vector<Window> chunk;
        for (std::size_t at = 0; at < spilled_; at += kChunk) {
            read_chunk(at, chunk);
            for (const Window &w : chunk) visit(w);
        }
        for (const Window &w : held_) visit(w);
    }

  private:
    void spill();
    [[noreturn]] void failed(const char *what) const;
    void read_chunk(std::size_t first, std::vector<Window> &chunk) const;
    int fd_ = -1;
    std::string folder_;       // for messages
    std::size_t spilled_ = 0;  // windows in the file
    std::deque<Window> held_;  // the rest, after them
};

}  // namespace replay

#endif
