// The hand-written evaluation of the default search: material,
// piece-square tables, mobility, king safety, pawn structure, passed pawns,
// piece terms and threats, tapered between middlegame and endgame by the
// pieces left, with drawish endgames scaled down.
#pragma once

#include <cstdint>

#include "board/types.h"

// One pawn structure seen before: both colours' pawns (the entry's whole
// key, so a hit is exact), the pawn terms of white minus black for the
// middlegame and the endgame, and the passed pawns of both colours.
struct PawnEntry {
    uint64_t white_pawns;
    uint64_t black_pawns;
    uint64_t passed;
    int32_t middlegame;
    int32_t endgame;
};

constexpr int PAWN_CACHE_SIZE = 8192;

// A search thread's own table of pawn structures. Owned by the caller and
// never shared between threads; an all-zero table is a valid empty one (a
// zero entry is the right one for a board without pawns), so a static or
// value-initialized record needs no set-up.
struct PawnCache {
    PawnEntry entries[PAWN_CACHE_SIZE];
};

void clear_pawn_cache(PawnCache& cache);

// The score of the board in centipawns from the point of view of `side`,
// the side to move. The same for the same board whatever the cache holds;
// 0 when neither side has the men to mate. Not a mate test: a side in
// check or without moves gets a score all the same.
int assess(const Board& board, int side, PawnCache& cache);
