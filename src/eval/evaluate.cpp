// Static evaluation: material, piece-square tables, the centre table and the
// doubled and blocked pawn terms, from white's point of view.
#include "eval/evaluate.h"

#include "eval/mate.h"

const int16_t PIECE_VALUE[8] = {0, 0, 100, 400, 400, 600, 1200, 0};

// Rows run from the man's own eighth rank (row 0) down to its own first rank;
// every row reads the same from either side of the board.
const int16_t PIECE_SQUARE[8][64] = {
    {},
    {},
    // Pawn.
    {
        0,  0,  0,  0,  0,  0,  0,  0,   //
        50, 50, 50, 50, 50, 50, 50, 50,  //
        30, 30, 30, 30, 30, 30, 30, 30,  //
        5,  5,  5,  10, 10, 5,  5,  5,   //
        3,  3,  3,  8,  8,  3,  3,  3,   //
        2,  2,  2,  2,  2,  2,  2,  2,   //
        0,  0,  0,  -5, -5, 0,  0,  0,   //
        0,  0,  0,  0,  0,  0,  0,  0,   //
    },
    // Knight.
    {
        -50, -40, -30, -30, -30, -30, -40, -50,  //
        -40, -20, 0,   0,   0,   0,   -20, -40,  //
        -30, 0,   10,  15,  15,  10,  0,   -30,  //
        -30, 5,   15,  20,  20,  15,  5,   -30,  //
        -30, 0,   15,  20,  20,  15,  0,   -30,  //
        -30, 5,   10,  15,  15,  10,  5,   -30,  //
        -40, -20, 0,   5,   5,   0,   -20, -40,  //
        -50, -40, -30, -30, -30, -30, -40, -50,  //
    },
    // Bishop.
    {
        -20, -10, -10, -10, -10, -10, -10, -20,  //
        -10, 0,   0,   0,   0,   0,   0,   -10,  //
        -10, 0,   5,   10,  10,  5,   0,   -10,  //
        -10, 5,   5,   10,  10,  5,   5,   -10,  //
        -10, 0,   10,  10,  10,  10,  0,   -10,  //
        -10, 10,  10,  10,  10,  10,  10,  -10,  //
        -10, 5,   0,   0,   0,   0,   5,   -10,  //
        -20, -10, -10, -10, -10, -10, -10, -20,  //
    },
    // Rook.
    {
        0,  0,  0,  0,  0,  0,  0,  0,   //
        5,  10, 10, 10, 10, 10, 10, 5,   //
        -5, 0,  0,  0,  0,  0,  0,  -5,  //
        -5, 0,  0,  0,  0,  0,  0,  -5,  //
        -5, 0,  0,  0,  0,  0,  0,  -5,  //
        -5, 0,  0,  0,  0,  0,  0,  -5,  //
        -5, 0,  0,  0,  0,  0,  0,  -5,  //
        0,  0,  0,  5,  5,  0,  0,  0,   //
    },
    // Queen.
    {
        -20, -10, -10, -5, -5, -10, -10, -20,  //
        -10, 0,   0,   0,  0,  0,   0,   -10,  //
        -10, 0,   5,   5,  5,  5,   0,   -10,  //
        -5,  0,   5,   5,  5,  5,   0,   -5,   //
        -5,  0,   5,   5,  5,  5,   0,   -5,   //
        -10, 0,   5,   5,  5,  5,   0,   -10,  //
        -10, 0,   0,   0,  0,  0,   0,   -10,  //
        -20, -10, -10, -5, -5, -10, -10, -20,  //
    },
    // King: only the centre table scores its square.
    {},
};

const int16_t CENTER_BONUS[64] = {
    0, 0, 5,  5,  5,  5,  0, 0,  //
    5, 0, 5,  5,  5,  5,  0, 5,  //
    0, 0, 10, 5,  5,  10, 0, 0,  //
    0, 5, 5,  10, 10, 5,  5, 0,  //
    0, 5, 5,  10, 10, 5,  5, 0,  //
    0, 0, 10, 5,  5,  10, 0, 0,  //
    0, 0, 5,  5,  5,  5,  0, 0,  //
    0, 0, 5,  5,  5,  5,  0, 0,  //
};

// A square off the board counts as empty, so a pawn set up on its first or
// last rank pays neither pawn term for the missing neighbour.
static inline uint64_t square_or_none(int square) { return square >= 0 && square < 64 ? square_mask[square] : 0; }

int static_score(const Board& board) {
    int score = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        uint64_t own_pawns = board[colour] & board[PAWN];
        uint64_t enemies = board[!colour];
        int forward = colour == WHITE ? 8 : -8;
        for (int kind = PAWN; kind <= KING; ++kind) {
            for (uint64_t men = board[colour] & board[kind]; men; men &= men - 1) {
                int s = bit_scan(men);
                int t = table_index(colour, s);
                int v = PIECE_VALUE[kind] + PIECE_SQUARE[kind][t] + CENTER_BONUS[t];
                if (kind == PAWN) {
                    if (own_pawns & square_or_none(s - forward)) v -= DOUBLED_PAWN_PENALTY;
                    if (enemies & square_or_none(s + forward)) v -= BLOCKED_PAWN_PENALTY;
                }
                score += colour == WHITE ? v : -v;
            }
        }
    }
    return int16_t(uint16_t(score));
}

int evaluate(Board& board, Squares& squares, int side, int in_check_flag) {
    if (in_check_flag && no_legal_moves(board, squares, side)) {
        return side == WHITE ? mated_score() : -mated_score();
    }
    return static_score(board);
}
