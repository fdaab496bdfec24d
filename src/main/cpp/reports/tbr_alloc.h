// Heap arrays of the ratio analysis. Its arrays are handed to native callers,
// who free them with free(), so they come from malloc. The allocator can be
// replaced so that tests can refuse an allocation.
#ifndef ALG_REPORTS_TBR_ALLOC_H
#define ALG_REPORTS_TBR_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace alg {

using TbrAllocator = void *(*)(std::size_t);

inline TbrAllocator tbr_allocator = std::malloc;

// An array of count values of T (room for at least one, so that an empty
// array is still a valid reference). A negative count or a size beyond size_t:
// null. A replacement allocator must return memory that free() releases.
template <typename T>
T *tbr_alloc_array(long long count) {
    if (count < 0) return nullptr;
    const auto n = static_cast<unsigned long long>(count == 0 ? 1 : count);
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(tbr_allocator(static_cast<std::size_t>(n) * sizeof(T)));
}

}  // namespace alg

#endif
