// The transposition table: one always-replace slot per key.
#pragma once

#include "board/types.h"

constexpr int BOUND_EXACT = 0;
constexpr int BOUND_LOWER = 1;
constexpr int BOUND_UPPER = -1;
constexpr int TT_ENTRY_BYTES = 32;

struct TtEntry {
    uint64_t key;
    uint64_t move;
    int16_t score;
    int8_t bound;
    int8_t depth;
    int32_t stored_ply;
    uint32_t unused;
    uint32_t padding;
};
static_assert(sizeof(TtEntry) == TT_ENTRY_BYTES, "a table entry is 32 bytes in both builds");

extern TtEntry* tt_table;
extern int tt_entries;
extern int tt_shift;

// (Re)builds the table from state.memory_mb and clears the ordering tables.
void tt_init();
// log2 of the entry count for a request of `megabytes`: the logarithm
// rounded to the nearest integer, or rounded down (the 32-bit build).
int tt_size_exponent(int megabytes, bool round_down);
void tt_free();
// The "memory" command: accepts 1 to 2047 megabytes and rebuilds the table;
// any other value keeps the old size (the table is still rebuilt empty).
void tt_set_memory(int megabytes);
// The entry of the key's slot if it holds that key, else nullptr.
const TtEntry* tt_probe(uint64_t key);
void tt_store(uint64_t key, Move move, int score, int bound, int depth, int ply);
