// SHA-256 (FIPS 180-4), for the conformance digests: no dependency, any byte order.
#ifndef ALG_CONFORMANCE_SHA256_H
#define ALG_CONFORMANCE_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace conformance {

class Sha256 {
  public:
    Sha256();
    void update(const void *data, size_t n);
    void update_u64(uint64_t v);             // eight bytes, least significant first
    void update_text(const std::string &s);  // the characters and a terminating zero byte
    // The digest; the object is spent afterwards.
    void finish(uint8_t out[32]);

  private:
    void block(const uint8_t *p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t used_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace conformance

#endif
