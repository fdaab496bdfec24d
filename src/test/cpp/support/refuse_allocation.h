// Sets the library's allocation hook for its lifetime: the nth request
// (1-based) is refused, and every request is counted.
#ifndef ALG_TEST_REFUSE_ALLOCATION_H
#define ALG_TEST_REFUSE_ALLOCATION_H

#include <cstddef>
#include <cstdlib>

#include "alg_alloc.h"

class RefuseNthAllocation {
  public:
    explicit RefuseNthAllocation(int nth) {
        remaining_ = nth;
        requests_ = 0;
        alg::alloc_hook = &allocate;
    }
    ~RefuseNthAllocation() { alg::alloc_hook = nullptr; }
    RefuseNthAllocation(const RefuseNthAllocation &) = delete;
    RefuseNthAllocation &operator=(const RefuseNthAllocation &) = delete;
    static int requests() { return requests_; }

  private:
    static void *allocate(std::size_t bytes) {
        ++requests_;
        return --remaining_ == 0 ? nullptr : std::malloc(bytes);
    }
    static inline int remaining_ = 0;
    static inline int requests_ = 0;
};

#endif
