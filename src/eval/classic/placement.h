// The placement terms of the evaluation: material, piece-square tables and
// the centre table, per man and summed over the board. The move generator
// scores its moves with them, the search keeps their sum up to date.
#pragma once

#include <array>

#include "board/types.h"

extern const int16_t PIECE_VALUE[8];
extern const int16_t PIECE_SQUARE[8][64];
extern const int16_t CENTER_BONUS[64];

// A white man on s reads entry s ^ 63, a black man entry s ^ 7.
constexpr int table_index(int colour, int square) { return colour == WHITE ? square ^ 63 : square ^ 7; }

inline int placement_value(int kind, int square, int colour) {
    int i = table_index(colour, square);
    return PIECE_VALUE[kind] + PIECE_SQUARE[kind][i] + CENTER_BONUS[i];
}

// The material, piece-square and centre terms of a man by colour, kind (all
// sixteen values of a move's kind fields; only PAWN..KING are worth
// anything) and square.
using PlacementTable = std::array<std::array<std::array<int16_t, 64>, 16>, 2>;
extern const PlacementTable PLACEMENT;

// The material, piece-square and centre terms of the whole board, white's
// minus black's: the static score before the pawn terms.
int placement_score(const Board& board);

// What move m of `side` changes in placement_score, so that a search can
// keep the sum up to date as it makes and takes back moves.
inline int placement_delta(Move m, int side) {
    const auto& own = PLACEMENT[side];
    int from = move_from(m);
    int to = move_to(m);
    int piece = move_piece(m);
    int delta = own[move_new_piece(m)][to] - own[piece][from] + PLACEMENT[!side][move_captured(m)][move_cap_square(m)];
    // Castling moves the rook as well (make_move's tests for it).
    if (piece == KING) {
        if (move_cap_square(m) != to) {
            delta += own[ROOK][castle_rook_to(m)] - own[ROOK][castle_rook_from(m)];
        } else if (from == 4 || from == 60) {
            if (to - from == 2) delta += own[ROOK][to - 1] - own[ROOK][from + 3];
            else if (to - from == -2) delta += own[ROOK][to + 1] - own[ROOK][from - 4];
        }
    }
    return side == WHITE ? delta : -delta;
}
