// Sliding sample buffers and the hold-off of a quality flag.
#ifndef ALG_DSP_BUFFERS_H
#define ALG_DSP_BUFFERS_H

#include <cstddef>
#include <cstring>

namespace alg {

// Moves the row block_len places toward the front; its last block_len values
// are left for the caller to write.
inline void slide(double *row, int row_len, int block_len) {
    const auto kept = static_cast<std::size_t>(row_len - block_len);
    std::memmove(row, row + block_len, sizeof(double) * kept);
}

namespace {  // internal: avx2.cpp compiles its own copy for wider vectors

// slide of a row of Kept + Block values by Block, copying the kept values
// into copy in the same pass (forward: each value is read before it is
// overwritten; the sizes are constants so that the compiler vectorises it).
template <int Kept, int Block>
inline void slide_copy_row(double *row, double *__restrict copy) {
    for (int k = 0; k < Kept; ++k) {
        const double v = row[k + Block];
        copy[k] = v;
        row[k] = v;
    }
}

}  // namespace

// Moves the row block_len places toward the front and appends the block.
inline void slide_append(double *row, int row_len, const double *block, int block_len) {
    slide(row, row_len, block_len);
    std::memcpy(row + (row_len - block_len), block,
                sizeof(double) * static_cast<std::size_t>(block_len));
}

// One block of a flag's hold-off: a raised flag (1) falls once more than
// `hold` samples have passed since it was last raised; until then the delay
// grows by the block's samples.
inline void advance_hold_off(int &flag, int &delay, int hold, int block) {
    if (flag != 1) return;
    if (delay > hold)
        flag = 0;
    else
        delay += block;
}

}  // namespace alg

#endif
