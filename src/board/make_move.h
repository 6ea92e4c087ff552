// Playing a move on the Board and Squares in place and taking it back.
#pragma once

#include "board/attacks.h"
#include "board/types.h"

void make_move(Board& board, Squares& squares, Move m, int side, int update, Move prev);
void unmake_move(Board& board, Squares& squares, Move m, int side, int update, uint64_t saved_key);
void clear_short_castle(Board& board, int colour);
void clear_long_castle(Board& board, int colour);
// Makes board a Chess960 board: the rights of CASTLE_WORD castle with the
// rooks on rook_home (by right bit; a square above 63, or no right, drops
// the right) and the kings where they stand.
void set_castle_layout_960(Board& board, const int rook_home[4]);

// Makes m with the key updated and keeps it when side's king is not left
// attacked; otherwise takes it back (restoring saved_key) and returns false.
inline bool make_if_legal(Board& board, Squares& squares, Move m, int side, Move prev, uint64_t saved_key) {
    make_move(board, squares, m, side, 1, prev);
    if (!in_check(board, side)) return true;
    unmake_move(board, squares, m, side, 1, saved_key);
    return false;
}
