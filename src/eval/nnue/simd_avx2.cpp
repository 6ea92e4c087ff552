// The inference kernels on AVX2, sixteen 16-bit lanes a register: compiled
// for the 64-bit build only, with the instruction set enabled for these
// functions alone, and used when the processor reports AVX2 at start-up.
#include "eval/nnue/network.h"
#include "eval/nnue/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>

bool avx2_built() { return true; }

// Unaligned loads and stores throughout: they cost nothing on aligned data,
// and no 32-byte alignment is asked of any stack (MinGW keeps 16 bytes).
__attribute__((target("avx2"))) void columns_avx2(const int16_t* src, int16_t* dst, const int16_t* const* adds,
                                                  int add_count, const int16_t* const* subs, int sub_count) {
    for (int i = 0; i < NNUE_HIDDEN; i += 16) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        for (int k = 0; k < add_count; ++k)
            x = _mm256_add_epi16(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adds[k] + i)));
        for (int k = 0; k < sub_count; ++k)
            x = _mm256_sub_epi16(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(subs[k] + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
    }
}

__attribute__((target("avx2"))) int32_t output_avx2(const int16_t* us, const int16_t* them, const int16_t* w_us,
                                                    const int16_t* w_them) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(NNUE_QA);
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < NNUE_HIDDEN; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(us + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(them + i));
        a = _mm256_min_epi16(_mm256_max_epi16(a, zero), top);
        b = _mm256_min_epi16(_mm256_max_epi16(b, zero), top);
        __m256i wa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w_us + i));
        __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w_them + i));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(a, wa), a));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(b, wb), b));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return _mm_cvtsi128_si32(half);
}

#else

bool avx2_built() { return false; }

void columns_avx2(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                  const int16_t* const* subs, int sub_count) {
    columns_sse2(src, dst, adds, add_count, subs, sub_count);
}

int32_t output_avx2(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them) {
    return output_sse2(us, them, w_us, w_them);
}

#endif
