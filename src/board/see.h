// Static exchange evaluation: what a capture (or a move to an attacked
// square) wins or loses once both sides have taken back on its square,
// least valuable attacker first.
#pragma once

#include "board/types.h"

// The exchange values of the kinds (index PAWN..KING); EMPTY is worth nothing.
extern const int SEE_VALUE[16];

// The material move m of `side` wins (negative: loses) after the exchanges
// on its arrival square, each side free to stop taking.
int see_value(const Board& board, Move m, int side);

inline bool see_at_least(const Board& board, Move m, int side, int threshold) {
    // Taking a man worth at least the taker's value, less the threshold,
    // wins it whatever follows.
    if (SEE_VALUE[move_captured(m) & 15] - SEE_VALUE[move_piece(m) & 15] >= threshold &&
        move_new_piece(m) == move_piece(m))
        return true;
    return see_value(board, m, side) >= threshold;
}
