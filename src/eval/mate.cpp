// Checkmate and stalemate: does the side to move have any legal move, and
// what a checkmated side scores.
#include "eval/mate.h"

#include "board/movegen.h"
#include "frontend/engine_state.h"

constexpr int MATED_PLY_CAP = 2999;

int no_legal_moves(Board& board, Squares& squares, int side) {
    // The previous move is given as 0, so no en passant capture is listed.
    Move list[MAX_MOVES];
    return gen_legal_moves(board, squares, list, side, 0) == 0 ? 1 : 0;
}

int mated_score() {
    int ply = state.game_ply < MATED_PLY_CAP ? state.game_ply : MATED_PLY_CAP;
    if (ply < 0) ply = 0;
    return -(MATE_SCORE + ply);
}
