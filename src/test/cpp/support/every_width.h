// Parameterised tests over every vector width the processor has: a suite
// derived from EveryWidth runs each of its tests once per width, at that width
// (the limit put back after each test, however it ends), and names each run
// after its width.
//
//   class Filters : public widths::EveryWidth {};
//   TEST_P(Filters, ...) { ... }
//   ALG_INSTANTIATE_EVERY_WIDTH(Filters);
#ifndef ALG_TEST_EVERY_WIDTH_H
#define ALG_TEST_EVERY_WIDTH_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/vector_widths.h"

namespace alg {
namespace dsp {
// How GoogleTest prints a width (found by argument-dependent lookup).
inline void PrintTo(VectorWidth w, std::ostream *os) { *os << widths::name(w); }
}  // namespace dsp
}  // namespace alg

namespace widths {

class EveryWidth : public ::testing::TestWithParam<VectorWidth> {
  protected:
    // The width of this run, for messages.
    static const char *width_name() { return name(GetParam()); }

  private:
    const Limit limit_{GetParam()};
};

inline std::string test_name(const ::testing::TestParamInfo<VectorWidth> &info) {
    return name(info.param);
}

}  // namespace widths

#define ALG_INSTANTIATE_EVERY_WIDTH(Suite)                                               \
    INSTANTIATE_TEST_SUITE_P(Widths, Suite, ::testing::ValuesIn(widths::of_processor()), \
                             widths::test_name)

#endif
