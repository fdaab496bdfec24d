// The one heap allocator of the library. Arrays handed to native callers are
// freed by them with free(), so every allocation comes from malloc. Tests set
// `alloc_hook` to refuse chosen allocations and check what a refused
// allocation leaves behind; the library itself never sets it.
#ifndef ALG_ALLOC_H
#define ALG_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace alg {

using AllocHook = void *(*)(std::size_t);

// Null: plain malloc. A replacement must return memory that free() releases.
inline AllocHook alloc_hook = nullptr;

inline void *mem_alloc(std::size_t bytes) noexcept {
    return alloc_hook ? alloc_hook(bytes) : std::malloc(bytes);
}

// An array of count values of T (room for at least one, so that an empty array
// is still a valid reference). A negative count or a size beyond size_t: null.
template <typename T>
T *alloc_array(long long count) noexcept {
    if (count < 0) return nullptr;
    const auto n = static_cast<unsigned long long>(count == 0 ? 1 : count);
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(mem_alloc(static_cast<std::size_t>(n) * sizeof(T)));
}

}  // namespace alg

#endif
