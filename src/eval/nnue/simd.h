// The inference's two kernels, once per instruction set: a change of the
// hidden sums by whole feature columns, and the output layer. Every path
// computes the same integers: 16-bit sums wrap alike, and the output's
// 32-bit total is formed modulo 2^32 in any order.
#pragma once

#include <cstdint>

// dst = src + the columns of `adds` - the columns of `subs` (NNUE_HIDDEN
// values each); dst may be src.
void columns_scalar(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                    const int16_t* const* subs, int sub_count);
void columns_sse2(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                  const int16_t* const* subs, int sub_count);
void columns_avx2(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                  const int16_t* const* subs, int sub_count);

// The sum over both halves of clamp(x, 0, QA)^2 * w, in units of QA^2 * QB.
int32_t output_scalar(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them);
int32_t output_sse2(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them);
int32_t output_avx2(const int16_t* us, const int16_t* them, const int16_t* w_us, const int16_t* w_them);

// Whether the build has the path's code (SSE2 in both x86 builds, AVX2 in
// the 64-bit one).
bool sse2_built();
bool avx2_built();
