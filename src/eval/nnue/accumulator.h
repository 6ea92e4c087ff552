// The net's first layer kept up to date: an accumulator holds the hidden
// sums of both sides' views of one position. The search keeps one per ply
// in each thread, refreshes it at the root and changes it by the men a move
// moves, from the move word alone.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/nnue/network.h"

// sums[WHITE] is white's view, sums[BLACK] black's (the board mirrored).
struct alignas(64) Accumulator {
    int16_t sums[2][NNUE_HIDDEN];
};

// The input of a man of `kind` and `colour` on `square`, in the view of
// `perspective`: its own men first, squares mirrored for black.
inline int nnue_feature(int perspective, int colour, int kind, int square) {
    return ((colour != perspective) * 6 + (kind - PAWN)) * 64 + (perspective == WHITE ? square : square ^ 56);
}

// The sums of the board's men, from scratch.
void nnue_refresh(Accumulator& acc, const Board& board);

// The sums after move m of `side`, from those before it: `after` may be
// `before` itself (a change in place). Works from the move word alone:
// from, to, piece, new_piece, captured and its square, and the rook of a
// castling. A move word whose kinds do not fit (a null move) changes
// nothing, as make_move does.
void nnue_update(const Accumulator& before, Accumulator& after, Move m, int side);
// Takes move m of `side` back out of the sums in place (after unmake or
// instead of a copy kept from before the move).
void nnue_undo(Accumulator& acc, Move m, int side);

// The net's score of the position in centipawns, seen from the side to move.
int nnue_evaluate(const Accumulator& acc, int side_to_move);

// The instruction sets the inference can use; all give the same sums and
// scores. The best one the processor has is chosen at start-up.
constexpr int NNUE_PATH_SCALAR = 0;
constexpr int NNUE_PATH_SSE2 = 1;
constexpr int NNUE_PATH_AVX2 = 2;
constexpr int NNUE_PATH_COUNT = 3;

extern int nnue_simd_path;
bool nnue_path_available(int path);
const char* nnue_path_name(int path);
// The best path of this build and processor.
int nnue_best_path();
