// The vector widths of this processor, for the tests and benchmarks that run
// the library at each in turn, and a guard that limits the width for a scope.
#ifndef ALG_TEST_VECTOR_WIDTHS_H
#define ALG_TEST_VECTOR_WIDTHS_H

#include <vector>

#include "dsp/vector_width.h"

namespace widths {

using alg::dsp::VectorWidth;

// Limits the library's vector width while it lives and puts the limit before
// it back when it goes, also when a failed assertion leaves its scope early.
class Limit {
  public:
    explicit Limit(VectorWidth widest) : before_(alg::dsp::vector_width_limit()) {
        alg::dsp::limit_vector_width(widest);
    }
    ~Limit() { alg::dsp::limit_vector_width(before_); }
    Limit(const Limit &) = delete;
    Limit &operator=(const Limit &) = delete;

  private:
    VectorWidth before_;
};

// Every width the processor has, the portable forms first.
inline std::vector<VectorWidth> of_processor() {
    std::vector<VectorWidth> found;
    for (VectorWidth w : {VectorWidth::portable, VectorWidth::avx2, VectorWidth::avx512}) {
        const Limit limit(w);
        if (alg::dsp::vector_width() == w) found.push_back(w);
    }
    return found;
}

inline const char *name(VectorWidth w) {
    const char *const names[] = {"portable", "avx2", "avx512"};
    return names[static_cast<int>(w)];
}

}  // namespace widths

#endif
