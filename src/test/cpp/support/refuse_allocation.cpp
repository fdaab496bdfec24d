#include "support/refuse_allocation.h"

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> counting{false};
std::atomic<int> made{0};
int refused = 0;  // written only while counting is false

}  // namespace

// The names -Wl,--wrap=malloc links: calls of malloc reach __wrap_malloc,
// which reaches the real one as __real_malloc.
extern "C" void *__real_malloc(std::size_t bytes);  // NOLINT(bugprone-reserved-identifier)

extern "C" void *__wrap_malloc(std::size_t bytes) {  // NOLINT(bugprone-reserved-identifier)
    if (counting.load(std::memory_order_relaxed) && ++made == refused) return nullptr;
    return __real_malloc(bytes);
}

RefuseNthAllocation::RefuseNthAllocation(int nth) {
    refused = nth;
    made = 0;
    counting = true;
}

RefuseNthAllocation::~RefuseNthAllocation() { counting = false; }

int RefuseNthAllocation::requests() { return made; }
