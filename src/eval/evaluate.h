// Static evaluation: material, piece-square tables, the centre table and two
// pawn terms, from white's point of view.
#pragma once

#include <array>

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
    // Castling moves the rook as well (make_move's test for it).
    if (piece == KING && (from == 4 || from == 60)) {
        if (to - from == 2) delta += own[ROOK][to - 1] - own[ROOK][from + 3];
        else if (to - from == -2) delta += own[ROOK][to + 1] - own[ROOK][from - 4];
    }
    return side == WHITE ? delta : -delta;
}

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
