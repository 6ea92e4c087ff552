// Quiescence search: captures only, standing pat on the static score when
// not in check, until the position is quiet.
#include "search/quiesce.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "frontend/engine_state.h"

int quiesce(Board& board, Squares& squares, int side, Move prev, int alpha, int beta, int count_stats) {
    uint64_t saved_key = board[KEY_WORD];
    int check = in_check(board, side);
    if (count_stats) state.node_count++;

    // With the check flag set, evaluate answers a checkmate with the mated
    // score; seen from white, so negate for black.
    int stand_pat = evaluate(board, squares, side, check);
    stand_pat = int16_t(side == BLACK ? -stand_pat : stand_pat);
    if (stand_pat <= -MATE_SCORE) return stand_pat;

    if (!check) {
        if (stand_pat >= beta) return beta;
        if (stand_pat >= alpha) alpha = stand_pat;
    }

    Move list[MAX_MOVES];
    int n = gen_captures(board, squares, list, side, prev);
    if (n == 0) return stand_pat;
    if (state.stop_search) return 0;

    int searched = 0;
    for (int i = 0; i < n; i++) {
        Move m = list[i];
        if (!make_if_legal(board, squares, m, side, prev, saved_key)) continue;
        searched++;
        int score = int16_t(-quiesce(board, squares, !side, m, int16_t(-beta), int16_t(-alpha), count_stats));
        unmake_move(board, squares, m, side, 1, saved_key);
        if (score >= beta) return score;
        if (score > alpha) alpha = score;
    }
    return searched == 0 ? stand_pat : alpha;
}
