// The inference kernels in plain C++, for any processor.
#include "eval/nnue/network.h"
#include "eval/nnue/simd.h"

void columns_scalar(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                    const int16_t* const* subs, int sub_count) {
    // Unsigned, so that a sum out of range wraps as the vector adds do.
    uint16_t x[NNUE_HIDDEN];
    for (int i = 0; i < NNUE_HIDDEN; ++i) x[i] = uint16_t(src[i]);
    for (int k = 0; k < add_count; ++k)
        for (int i = 0; i < NNUE_HIDDEN; ++i) x[i] = uint16_t(x[i] + uint16_t(adds[k][i]));
    for (int k = 0; k < sub_count; ++k)
        for (int i = 0; i < NNUE_HIDDEN; ++i) x[i] = uint16_t(x[i] - uint16_t(subs[k][i]));
    for (int i = 0; i < NNUE_HIDDEN; ++i) dst[i] = int16_t(x[i]);
}

int32_t output_scalar(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them) {
    uint32_t sum = 0;
    for (int i = 0; i < NNUE_HIDDEN; ++i) {
        int32_t a = us[i] < 0 ? 0 : us[i] > NNUE_QA ? NNUE_QA : us[i];
        int32_t b = them[i] < 0 ? 0 : them[i] > NNUE_QA ? NNUE_QA : them[i];
        sum += uint32_t(a * w_us[i] * a);
        sum += uint32_t(b * w_them[i] * b);
    }
    return int32_t(sum);
}
