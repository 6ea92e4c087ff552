// Static evaluation: material, piece-square tables, the centre table and two
// pawn terms, from white's point of view.
#pragma once

#include "board/types.h"
#include "eval/classic/placement.h"

constexpr int DOUBLED_PAWN_PENALTY = 10;
constexpr int BLOCKED_PAWN_PENALTY = 10;

// The score of the men alone, without the mate test.
int static_score(const Board& board);

// Pawn terms: an own pawn directly behind, an enemy man directly in front.
// A square off the board counts as empty (the shifts drop it), so a pawn set
// up on its first or last rank pays nothing for it.
inline int pawn_penalty(const Board& board, int colour) {
    uint64_t pawns = board[colour] & board[PAWN];
    uint64_t enemies = board[!colour];
    uint64_t doubled = colour == WHITE ? pawns & (pawns << 8) : pawns & (pawns >> 8);
    uint64_t blocked = colour == WHITE ? pawns & (enemies >> 8) : pawns & (enemies << 8);
    return DOUBLED_PAWN_PENALTY * pop_count(doubled) + BLOCKED_PAWN_PENALTY * pop_count(blocked);
}

// static_score for a board whose placement_score is `placement`.
inline int score_from_placement(const Board& board, int placement) {
    return int16_t(uint16_t(placement - pawn_penalty(board, WHITE) + pawn_penalty(board, BLACK)));
}

// evaluate for a board in check whose placement_score is `placement`.
int mated_evaluation(Board& board, Squares& squares, int side, int placement);

// evaluate for a board whose placement_score is `placement`.
inline int evaluate_with_placement(Board& board, Squares& squares, int side, int in_check_flag, int placement) {
    if (in_check_flag) return mated_evaluation(board, squares, side, placement);
    return score_from_placement(board, placement);
}

// White's point of view. With in_check_flag set, a checkmated side to move
// gets the mated score instead.
int evaluate(Board& board, Squares& squares, int side, int in_check_flag);
