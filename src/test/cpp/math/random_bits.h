// A fixed, portable stream of random bits for the maths tests and benchmark.
#ifndef ALG_TEST_MATH_RANDOM_BITS_H
#define ALG_TEST_MATH_RANDOM_BITS_H

#include <cstdint>

// splitmix64.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

  private:
    uint64_t state_;
};

#endif
