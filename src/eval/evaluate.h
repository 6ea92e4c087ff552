// Static evaluation: material, piece-square tables, the centre table and two
// pawn terms, from white's point of view.
#pragma once

#include "board/types.h"

constexpr int DOUBLED_PAWN_PENALTY = 10;
constexpr int BLOCKED_PAWN_PENALTY = 10;

extern const int16_t PIECE_VALUE[8];
extern const int16_t PIECE_SQUARE[8][64];
extern const int16_t CENTER_BONUS[64];

// A white man on s reads entry s ^ 63, a black man entry s ^ 7.
constexpr int table_index(int colour, int square) { return colour == WHITE ? square ^ 63 : square ^ 7; }

inline int placement_value(int kind, int square, int colour) {
    int i = table_index(colour, square);
    return PIECE_VALUE[kind] + PIECE_SQUARE[kind][i] + CENTER_BONUS[i];
}

// The score of the men alone, without the mate test.
int static_score(const Board& board);

// White's point of view. With in_check_flag set, a checkmated side to move
// gets the mated score instead.
int evaluate(Board& board, Squares& squares, int side, int in_check_flag);
