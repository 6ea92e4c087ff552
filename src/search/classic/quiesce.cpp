// Quiescence search: captures only, standing pat on the static score when
// not in check, until the position is quiet.
#include "search/classic/quiesce.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/classic/evaluate.h"
#include "frontend/engine_state.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/classic/thread_moves.h"
#include "search/search_threads.h"

int quiesce(Board& board, Squares& squares, int side, Move prev, int alpha, int beta, int count_stats) {
    SearchThread& t = main_search_thread;
    t.placement = placement_score(board);
    t.clock_countdown = 0;
    return quiesce(t, board, squares, side, prev, alpha, beta, count_stats);
}

int quiesce(SearchThread& t, Board& board, Squares& squares, int side, Move prev, int alpha, int beta,
            int count_stats) {
    // A capture tree can be large (many queens): the clock and the input are
    // watched here too, and a stop ends the search at the next node that has
    // captures (below).
    check_clock(t);

    const uint64_t saved_key = board[KEY_WORD];
    const int placement = t.placement;
    int check = in_check(board, side);
    if (count_stats) ++*t.node_count;

    // With the check flag set, evaluate answers a checkmate with the mated
    // score; seen from white, so negate for black.
    int stand_pat = evaluate_with_placement(board, squares, side, check, placement);
    stand_pat = int16_t(side == BLACK ? -stand_pat : stand_pat);
    if (stand_pat <= -MATE_SCORE) return stand_pat;

    if (!check) {
        if (stand_pat >= beta) return beta;
        if (stand_pat >= alpha) alpha = stand_pat;
    }

    Move list[MAX_MOVES];
    int n = gen_captures_unsorted(board, squares, list, side, prev);
    if (n == 0) return stand_pat;

    int searched = 0;
    for (int i = 0; i < n; i++) {
        // A stop, found here or below, ends the whole capture tree at once.
        if (search_stopped(t)) return 0;
        Move m = next_best_move(list, i, n);
        if (!search_make(t, board, squares, m, side, prev, saved_key)) continue;
        searched++;
        int score = int16_t(-quiesce(t, board, squares, !side, m, int16_t(-beta), int16_t(-alpha), count_stats));
        search_unmake(t, board, squares, m, side, saved_key, placement);
        if (score >= beta) return score;
        if (score > alpha) alpha = score;
    }
    return searched == 0 ? stand_pat : alpha;
}
