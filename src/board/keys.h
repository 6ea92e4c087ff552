// Position keys of the Polyglot scheme: the full computation, the en passant
// condition and the null-move update. make_move keeps the key incrementally.
#pragma once

#include "board/types.h"

constexpr int RANDOM_CASTLE = 768;
constexpr int RANDOM_EN_PASSANT = 772;
constexpr int RANDOM_TURN = 780;
constexpr int POLYGLOT_RANDOM_SIZE = 781;

extern const uint64_t POLYGLOT_RANDOM[POLYGLOT_RANDOM_SIZE];

inline int polyglot_piece_index(int kind, int colour) {
    if (kind < PAWN || kind > KING) return 12;
    return 2 * (kind - 2) + (colour == WHITE ? 1 : 0);
}

inline uint64_t piece_key(int kind, int colour, int square) {
    return POLYGLOT_RANDOM[64 * polyglot_piece_index(kind, colour) + square];
}

// The squares of `side`'s pawns that stand beside the arrival square of the
// double pawn step `prev`, on its rank, so that they may take it en passant;
// 0 when prev is no double step.
inline uint64_t en_passant_takers(const Board& board, int side, Move prev) {
    if (!is_double_step(prev)) return 0;
    int to = move_to(prev);
    // The pawn that just stepped stands on the fifth rank seen from `side`.
    if (square_rank(to) != (side == WHITE ? 4 : 3)) return 0;
    uint64_t beside = (square_file(to) > 0 ? square_mask[to - 1] : 0) | (square_file(to) < 7 ? square_mask[to + 1] : 0);
    uint64_t rank = side == BLACK ? RANK_4_MASK : RANK_5_MASK;
    return board[side] & board[PAWN] & beside & rank;
}

// True when the key holds an en passant part: prev is a double pawn step
// with a pawn of `side` beside it.
inline bool en_passant_condition(const Board& board, int side, Move prev) {
    return en_passant_takers(board, side, prev) != 0;
}

uint64_t compute_key(const Board& board, int side, Move prev);
void null_move_key(Board& board, int side, Move prev);
