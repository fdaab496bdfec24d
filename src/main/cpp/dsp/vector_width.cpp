// The processor's vector width, found once, and the limit that tests and
// benchmarks set: the only place that asks which processor this is.
#include "dsp/vector_width.h"

#include <atomic>

namespace alg {
namespace dsp {
namespace {

VectorWidth processor_vector_width() {
#if defined(__x86_64__)
    __builtin_cpu_init();  // may run before the runtime's own constructor has
    if (__builtin_cpu_supports("avx512f")) return VectorWidth::avx512;
    if (__builtin_cpu_supports("avx2")) return VectorWidth::avx2;
#endif
    return VectorWidth::portable;
}

std::atomic<VectorWidth> widest_allowed{VectorWidth::avx512};

}  // namespace

void limit_vector_width(VectorWidth widest) {
    widest_allowed.store(widest, std::memory_order_relaxed);
}

VectorWidth vector_width_limit() { return widest_allowed.load(std::memory_order_relaxed); }

VectorWidth vector_width() {
    // Function-local static: asked once, safely under concurrent first calls.
    static const VectorWidth available = processor_vector_width();
    const VectorWidth allowed = vector_width_limit();
    return allowed < available ? allowed : available;
}

}  // namespace dsp
}  // namespace alg
