// The inference kernels on SSE2 (both x86 builds have it): eight 16-bit
// lanes a register.
#include "eval/nnue/network.h"
#include "eval/nnue/simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>

bool sse2_built() { return true; }

// The aligned loads and stores fault unless src, dst and every column start on a 16-byte boundary,
// which the AVX2 path does not ask for. The columns of a Network meet this: it is aligned to 64
// bytes and each column takes 512.
void columns_sse2(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                  const int16_t* const* subs, int sub_count) {
    for (int i = 0; i < NNUE_HIDDEN; i += 8) {
        // Eight sums take in all their columns in the register before the store, so dst may be
        // src.
        __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(src + i));
        for (int k = 0; k < add_count; ++k)
            x = _mm_add_epi16(x, _mm_load_si128(reinterpret_cast<const __m128i*>(adds[k] + i)));
        for (int k = 0; k < sub_count; ++k)
            x = _mm_sub_epi16(x, _mm_load_si128(reinterpret_cast<const __m128i*>(subs[k] + i)));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), x);
    }
}

namespace {

// clamp(x, 0, QA)^2 * w over eight lanes, as four 32-bit sums: the clamped
// value times the weight fits 16 bits, and madd multiplies it by the
// clamped value once more.
inline __m128i activated_products(__m128i x, __m128i w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(NNUE_QA);
    __m128i v = _mm_min_epi16(_mm_max_epi16(x, zero), top);
    // With v = 255 and w = 127 the low 16 bits hold the whole product, 32385; a weight of 129
    // would give 32895 and wrap to -32641.
    return _mm_madd_epi16(_mm_mullo_epi16(v, w), v);
}

}  // namespace

int32_t output_sse2(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them) {
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < NNUE_HIDDEN; i += 8) {
        sum = _mm_add_epi32(sum, activated_products(_mm_load_si128(reinterpret_cast<const __m128i*>(us + i)),
                                                    _mm_load_si128(reinterpret_cast<const __m128i*>(w_us + i))));
        sum = _mm_add_epi32(sum, activated_products(_mm_load_si128(reinterpret_cast<const __m128i*>(them + i)),
                                                    _mm_load_si128(reinterpret_cast<const __m128i*>(w_them + i))));
    }
    // Folds four lanes into one: 0x4e swaps the halves and 0xb1 the neighbours, so 1, 2, 3, 4
    // becomes 4, 6, 4, 6 and then 10 in each lane.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4e));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xb1));
    return _mm_cvtsi128_si32(sum);
}

#else

bool sse2_built() { return false; }

void columns_sse2(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                  const int16_t* const* subs, int sub_count) {
    // columns_avx2 forwards here when the build is not 64-bit x86, so without SSE2 either call
    // ends in the scalar loop.
    columns_scalar(src, dst, adds, add_count, subs, sub_count);
}

int32_t output_sse2(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them) {
    return output_scalar(us, them, w_us, w_them);
}

#endif
