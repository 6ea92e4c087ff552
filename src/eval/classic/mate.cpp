// Checkmate and stalemate: does the side to move have any legal move, and
// what a checkmated side scores.
#include "eval/classic/mate.h"

#include "board/movegen.h"
#include "frontend/engine_state.h"

constexpr int MATED_PLY_CAP = 2999;

// Previous move 0: no en passant capture counts.
int no_legal_moves(Board& board, Squares& squares, int side) { return !has_legal_move(board, squares, side); }

int mated_score() {
    int ply = state.game_ply < MATED_PLY_CAP ? state.game_ply : MATED_PLY_CAP;
    if (ply < 0) ply = 0;
    return -(MATE_SCORE + ply);
}
