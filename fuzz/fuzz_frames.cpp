// Both frame decoders on arbitrary text: never read past the terminating zero,
// never index past the 50-sample arrays, and keep the record consistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "alg_algorithm.h"

static void check(const get_eeg_info_t &info) {
    if (info.group_count > 50) std::abort();
    if (info.frame_dect_ok > 1) std::abort();
    if (info.frame_index < 0 || info.frame_index > 255) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact-size heap copy with its terminating zero, so ASan catches any over-read.
    char *text = static_cast<char *>(std::malloc(size + 1));
    if (!text) return 0;
    std::memcpy(text, data, size);
    text[size] = '\0';
    check(Split_data_frame(text));
    check(Split_RV7345_data_frame(text));
    std::free(text);
    return 0;
}
