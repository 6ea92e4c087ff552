// Single-square masks and their complements; entry 64 stands for no square.
#include "board/types.h"

uint64_t square_mask[65];
uint64_t square_clear[65];

void init_square_masks() {
    for (int s = 0; s < 64; ++s) {
        square_mask[s] = 1ULL << s;
        square_clear[s] = ~square_mask[s];
    }
    square_mask[64] = 0;
    square_clear[64] = ~0ULL;
}
