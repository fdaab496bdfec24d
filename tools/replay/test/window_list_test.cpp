// The window list against a plain array of the same windows: the same windows, bit for bit
// and in order, whether it keeps them in memory or in its unnamed file, across chunk edges;
// the file named by no path while it is used and after.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "streaming/window_list.h"
#include "temp_dir.h"

namespace {

using namespace replay;
using replaytest::TempDir;

// Window i: every field different, with the doubles that round trips get wrong first
// (NaN, infinities, -0.0, subnormals) among them.
Window window(std::size_t i) {
    static const double kOdd[] = {std::nan(""), -std::numeric_limits<double>::infinity(),
                                  -0.0,         std::numeric_limits<double>::denorm_min(),
                                  0.1,          1e300};
    Window w{};
    w.time = static_cast<double>(i) * 0.116;
    w.sqd[0] = static_cast<int>(i % 13);
    w.sqd[1] = -static_cast<int>(i % 7);
    w.is_valid = static_cast<int>(i % 2);
    for (int k = 0; k < kIndexCount; ++k) w.index[k] = kOdd[(i + static_cast<std::size_t>(k)) % 6];
    for (int k = 0; k < kEnergyCount; ++k)
        w.energy[k] = static_cast<double>(i) / (k + 1) - static_cast<double>(k);
    return w;
}

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void expect_same(const Window &a, const Window &b, std::size_t i) {
    EXPECT_EQ(bits(a.time), bits(b.time)) << i;
    EXPECT_EQ(a.sqd[0], b.sqd[0]) << i;
    EXPECT_EQ(a.sqd[1], b.sqd[1]) << i;
    EXPECT_EQ(a.is_valid, b.is_valid) << i;
    for (int k = 0; k < kIndexCount; ++k) EXPECT_EQ(bits(a.index[k]), bits(b.index[k])) << i;
    for (int k = 0; k < kEnergyCount; ++k) EXPECT_EQ(bits(a.energy[k]), bits(b.energy[k])) << i;
}

// Every window of `list` against `expected`, in order.
void expect_windows(const WindowList &list, const std::vector<Window> &expected) {
    ASSERT_EQ(list.size(), expected.size());
    std::size_t i = 0;
    list.for_each([&](const Window &w) {
        ASSERT_LT(i, expected.size());
        expect_same(w, expected[i], i);
        ++i;
    });
    EXPECT_EQ(i, expected.size());
}

// The names in a folder but "." and "..".
std::size_t entries(const std::string &folder) {
    DIR *d = opendir(folder.c_str());
    std::size_t n = 0;
    for (dirent *e; d && (e = readdir(d));)
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    if (d) closedir(d);
    return n;
}

const std::size_t kChunk = WindowList::kChunk;
const std::size_t kCounts[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 7};

TEST(WindowList, KeepsEveryWindowInOrderInMemoryAndInAFile) {
    TempDir dir;
    for (bool in_file : {false, true})
        for (std::size_t n : kCounts) {
            SCOPED_TRACE((in_file ? "file, " : "memory, ") + std::to_string(n));
            WindowList list = in_file ? WindowList(dir.path) : WindowList();
            ASSERT_EQ(list.in_file(), in_file);
            std::vector<Window> expected;
            for (std::size_t i = 0; i < n; ++i) {
                expected.push_back(window(i));
                list.push_back(expected.back());
            }
            expect_windows(list, expected);
            expect_windows(list, expected);  // read again: reading leaves the list as it was
            EXPECT_EQ(entries(dir.path), 0u) << "the file has a name";
        }
}

TEST(WindowList, MovedClearedAndAddedToAgain) {
    TempDir dir;
    WindowList list(dir.path);
    std::vector<Window> expected;
    for (std::size_t i = 0; i < 2 * kChunk + 3; ++i) {
        expected.push_back(window(i));
        list.push_back(expected.back());
    }
    WindowList moved = std::move(list);
    EXPECT_TRUE(moved.in_file());
    expect_windows(moved, expected);
    WindowList assigned;
    assigned = std::move(moved);
    expect_windows(assigned, expected);
    assigned.clear();
    expect_windows(assigned, {});
    expected.clear();
    for (std::size_t i = 0; i < kChunk + 2; ++i) {
        expected.push_back(window(i + 5));
        assigned.push_back(expected.back());
    }
    expect_windows(assigned, expected);
    EXPECT_EQ(entries(dir.path), 0u);
}

// A folder that cannot hold the file (missing) keeps the windows in memory.
TEST(WindowList, KeepsWindowsInMemoryWhereNoFileCanBeMade) {
    TempDir dir;
    WindowList list(dir.path + "/missing");
    EXPECT_FALSE(list.in_file());
    std::vector<Window> expected;
    for (std::size_t i = 0; i < kChunk + 1; ++i) {
        expected.push_back(window(i));
        list.push_back(expected.back());
    }
    expect_windows(list, expected);
}

}  // namespace
