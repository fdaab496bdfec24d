// Decoding of fuzzer bytes into header fields and doubles, shared by the harnesses.
#ifndef ALG_FUZZ_INPUT_H
#define ALG_FUZZ_INPUT_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz {

// Reads the input front to back; past its end every read gives zero.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t remaining() const { return size_ - pos_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // Eight raw bytes as a double: any value, NaN payloads, infinities, subnormals.
    double raw_double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(byte()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Two bytes as a sample: mostly a signal value, sometimes an extreme one.
    double sample() {
        const uint16_t w = u16();
        static const double special[16] = {
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            DBL_MAX,
            -DBL_MAX,
            DBL_MIN,
            std::numeric_limits<double>::denorm_min(),
            -std::numeric_limits<double>::denorm_min(),
            0.0,
            -0.0,
            1e300,
            -1e300,
            201600.5,
            -201600.5,
            1e-300,
            4e9,
        };
        if ((w >> 12) == 0xF) return special[w & 15];
        return static_cast<int16_t>(w << 4) * 0.01;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// An exact-size heap array (so ASan sees any access past its end), freed on scope exit.
template <typename T>
class Buffer {
  public:
    explicit Buffer(size_t n) : n_(n), p_(static_cast<T *>(std::malloc((n ? n : 1) * sizeof(T)))) {
        if (!p_) std::abort();
    }
    ~Buffer() { std::free(p_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    T *get() { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }

  private:
    size_t n_;
    T *p_;
};

// Fails the run: libFuzzer saves the input that got here.
[[noreturn]] inline void fail() { std::abort(); }
inline void require(bool ok) {
    if (!ok) fail();
}

}  // namespace fuzz

#endif
