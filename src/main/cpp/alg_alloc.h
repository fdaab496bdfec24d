// The one heap allocator of the library. Arrays handed to native callers are
// freed by them with free(), so every allocation comes straight from malloc.
// A refused allocation raises the calling thread's out-of-memory indication
// (alg_out_of_memory), which callers without another error channel read.
#ifndef ALG_ALLOC_H
#define ALG_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace alg {

// Raises this thread's out-of-memory indication.
void note_out_of_memory() noexcept;

inline void *mem_alloc(std::size_t bytes) noexcept {
    void *p = std::malloc(bytes);
    if (!p) note_out_of_memory();
    return p;
}

// An array of count values of T (room for at least one, so that an empty array
// is still a valid reference). A negative count: null. A size beyond size_t:
// null, counted as refused.
template <typename T>
T *alloc_array(long long count) noexcept {
    if (count < 0) return nullptr;
    const auto n = static_cast<unsigned long long>(count == 0 ? 1 : count);
    if (n > SIZE_MAX / sizeof(T)) {
        note_out_of_memory();
        return nullptr;
    }
    return static_cast<T *>(mem_alloc(static_cast<std::size_t>(n) * sizeof(T)));
}

}  // namespace alg

#endif
