// Refuses one chosen malloc call of the test executable. The native tests link
// with -Wl,--wrap=malloc, so every malloc call of the library's objects (and
// of the tests' own code) goes through the wrapper in refuse_allocation.cpp;
// allocations made inside shared libraries (operator new, the C library) are
// not seen. While a RefuseNthAllocation lives, calls are counted and the nth
// (1-based; 0: none) returns null.
#ifndef ALG_TEST_REFUSE_ALLOCATION_H
#define ALG_TEST_REFUSE_ALLOCATION_H

class RefuseNthAllocation {
  public:
    explicit RefuseNthAllocation(int nth);
    ~RefuseNthAllocation();
    RefuseNthAllocation(const RefuseNthAllocation &) = delete;
    RefuseNthAllocation &operator=(const RefuseNthAllocation &) = delete;
    // malloc calls since the object was made, the refused one included.
    static int requests();
};

#endif
