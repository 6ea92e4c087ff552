// The placement terms of the evaluation: material, piece-square tables and
// the centre table, per man and summed over the board.
#include "eval/classic/placement.h"

constexpr int16_t PIECE_VALUE[8] = {0, 0, 100, 400, 400, 600, 1200, 0};

// Rows run from the man's own eighth rank (row 0) down to its own first rank;
// every row reads the same from either side of the board.
constexpr int16_t PIECE_SQUARE[8][64] = {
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

constexpr int16_t CENTER_BONUS[64] = {
    0, 0, 5,  5,  5,  5,  0, 0,  //
    5, 0, 5,  5,  5,  5,  0, 5,  //
    0, 0, 10, 5,  5,  10, 0, 0,  //
    0, 5, 5,  10, 10, 5,  5, 0,  //
    0, 5, 5,  10, 10, 5,  5, 0,  //
    0, 0, 10, 5,  5,  10, 0, 0,  //
    0, 0, 5,  5,  5,  5,  0, 0,  //
    0, 0, 5,  5,  5,  5,  0, 0,  //
};

// Material, piece-square and centre terms of one man, by colour, kind and
// square, summed once at compile time; the kinds outside PAWN..KING (EMPTY
// among them) are worth nothing, so a move's captured field can index it.
static constexpr PlacementTable build_placement_table() {
    PlacementTable table{};
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (int kind = PAWN; kind <= KING; ++kind) {
            for (int s = 0; s < 64; ++s) {
                int t = table_index(colour, s);
                table[colour][kind][s] = int16_t(PIECE_VALUE[kind] + PIECE_SQUARE[kind][t] + CENTER_BONUS[t]);
            }
        }
    }
    return table;
}

constexpr PlacementTable PLACEMENT = build_placement_table();

static inline int side_placement(const Board& board, int colour) {
    int score = 0;
    for (int kind = PAWN; kind <= KING; ++kind) {
        for (uint64_t men = board[colour] & board[kind]; men; men &= men - 1) {
            score += PLACEMENT[colour][kind][bit_scan(men)];
        }
    }
    return score;
}

int placement_score(const Board& board) { return side_placement(board, WHITE) - side_placement(board, BLACK); }
