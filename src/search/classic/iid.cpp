// Internal iterative deepening: one reduced-depth pass over the legal moves
// of a node without a hash move, to find a move worth trying first.
#include "search/classic/iid.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "search/classic/alpha_beta.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/classic/thread_moves.h"
#include "search/search_threads.h"

Move iid_move(Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha, int beta) {
    SearchThread& t = main_search_thread;
    t.placement = placement_score(board);
    t.clock_countdown = 0;
    return iid_move(t, board, squares, side, depth, ply, prev, alpha, beta);
}

Move iid_move(SearchThread& t, Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha,
              int beta) {
    const uint64_t key = board[KEY_WORD];
    const int placement = t.placement;
    Move list[MAX_MOVES];
    int n = classic_legal_moves(board, squares, list, side, prev);
    if (n < 2) return 0;

    int best = alpha;
    Move best_move = 0;
    for (int i = 0; i < n; i++) {
        Move m = list[i];
        search_make_legal(t, board, squares, m, side, prev);
        // Nodes below this pass are not counted; null moves are allowed.
        int s = int16_t(
            -alpha_beta(t, board, squares, !side, depth - 1, ply + 1, m, int16_t(-beta), int16_t(-best), 0, 1));
        search_unmake(t, board, squares, m, side, key, placement);
        if (s >= beta) return m;
        if (s > best) {
            best = s;
            best_move = m;
        }
    }
    return best_move;
}
