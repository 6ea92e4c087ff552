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

// True when prev is a double pawn step and a pawn of `side` stands beside its
// arrival square on the same rank.
inline bool en_passant_condition(const Board& board, int side, Move prev) {
    if (!is_double_step(prev)) return false;
    int to = move_to(prev);
    uint64_t beside = (to > 0 ? square_mask[to - 1] : 0) | (to < 63 ? square_mask[to + 1] : 0);
    uint64_t rank = side == BLACK ? RANK_4_MASK : RANK_5_MASK;
    return (board[side] & board[PAWN] & beside & rank) != 0;
}

uint64_t compute_key(const Board& board, int side, Move prev);
void null_move_key(Board& board, int side, Move prev);
