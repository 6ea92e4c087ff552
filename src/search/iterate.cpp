// The root of the default search: the book, then iterative deepening with
// an aspiration window around each line's last score, the lines of MultiPV
// one after another (each without the moves of the lines above it), helpers
// searching the same root on their own threads, and the time plan.
#include "search/iterate.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/engine_state.h"
#include "search/classic/move_scores.h"
#include "search/root.h"
#include "search/root_moves.h"
#include "search/search.h"
#include "search/search_report.h"
#include "search/search_params.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/time_manager.h"
#include "search/tt.h"

namespace {

uint64_t nodes_searched() { return state.node_count + helper_node_count(); }

// One line at `depth`: the aspiration window around `guess`, widened on the
// side that fails until the score falls inside it. Returns the score; the
// main thread's find holds the move and line. Stops at once when the search
// is stopped (the find may then hold a move proven better than the last
// iteration's).
int aspiration_search(SearchThread& t, SearchContext& c, Board& board, Squares& squares, int side, Move prev,
                      int depth, int guess) {
    const bool root_in_check = in_check(board, side) != 0;
    int delta = ASPIRATION_WINDOW;
    int alpha = -INFINITE_SCORE;
    int beta = INFINITE_SCORE;
    if (depth >= ASPIRATION_DEPTH && guess > -MATE_RANGE_START && guess < MATE_RANGE_START) {
        alpha = guess - delta > -INFINITE_SCORE ? guess - delta : -INFINITE_SCORE;
        beta = guess + delta < INFINITE_SCORE ? guess + delta : INFINITE_SCORE;
    }
    for (;;) {
        int score = node_search(c, {board, squares, side, prev}, depth, 0, alpha, beta, false, root_in_check);
        if (search_stopped(t)) return score;
        if (score <= alpha && alpha > -INFINITE_SCORE) {
            beta = (alpha + beta) / 2;
            alpha = score - delta > -INFINITE_SCORE ? score - delta : -INFINITE_SCORE;
        } else if (score >= beta && beta < INFINITE_SCORE) {
            beta = score + delta < INFINITE_SCORE ? score + delta : INFINITE_SCORE;
        } else {
            return score;
        }
        delta += delta / 2;
        if (delta > ASPIRATION_FULL_WIDTH) {
            alpha = -INFINITE_SCORE;
            beta = INFINITE_SCORE;
        }
    }
}

// Iterative deepening without output, for helper k.
void helper_search(int k, SearchThread& t, Board& board, Squares& squares, const RootTask& task) {
    SearchContext& c = search_context(t.index);
    c.thread = &t;
    (void)k;
    int score = 0;
    for (int depth = 1; depth <= task.max_depth && depth < MAX_PLY; ++depth) {
        int s = aspiration_search(t, c, board, squares, task.side, task.prev, depth, score);
        if (helpers_stop.load(std::memory_order_relaxed)) break;
        score = s;
    }
    t.published_nodes.store(*t.node_count, std::memory_order_relaxed);
}

}  // namespace

Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev) {
    Move list[MAX_MOVES];
    Move book_move;
    const int n = begin_root_search(board, squares, side, prev, list, book_move);
    if (n == 0) return 0;
    if (book_move) return book_move;
    // Without a table move the first iteration starts with the move the
    // frozen search's order puts first.
    order_root_moves(list, n, side);
    for (int i = 0; i < n; ++i) root_pass.moves[i] = list[i];
    root_pass.move_count = n;
    root_pass.excluded_count = 0;

    Move result = list[0];
    TtEntry entry;
    if (tt_read_bucket(board[KEY_WORD], entry) && in_move_list(list, n, entry.move) && entry.bound != BOUND_UPPER)
        result = with_castle_rights(board, entry.move);
    tt_next_generation();
    search_report.iterations_begin();
    SearchThread& t = main_search_thread;
    t.clock_countdown = 0;
    t.root_ply = state.game_ply;
    begin_context(search_context(0), 0);
    const int helpers = search_thread_count() - 1;
    for (int k = 1; k <= helpers; ++k) begin_context(search_context(k), k);
    start_helper_threads(board, squares, side, max_depth, prev, list, n, helper_search);
    SearchContext& c = search_context(0);
    c.thread = &t;

    int lines = search_limits.line_count < MAX_MULTI_PV ? search_limits.line_count : MAX_MULTI_PV;
    if (lines > n) lines = n;
    if (lines < 1) lines = 1;
    int line_scores[MAX_MULTI_PV] = {};
    RootLine found[MAX_MULTI_PV];
    const double budget = state.time_per_move;
    TimePlan plan = plan_time(state.time_per_move, state.clock_budget, state.clock_left);
    const bool planned = plan.active;
    if (planned) state.time_per_move = plan.hard;
    int score = 0;
    int stable = 0;
    if (max_depth >= MAX_PLY) max_depth = MAX_PLY - 1;
    root_progress = {0, 0, n, result};

    for (int depth = 1; depth <= max_depth; ++depth) {
        root_progress.depth = depth;
        bool stopped = false;
        int done = 0;
        for (int k = 0; k < lines; ++k) {
            root_pass.excluded_count = k;
            root_pass.leading_move = k == 0 ? result : 0;
            for (int j = 0; j < k; ++j) root_pass.excluded[j] = found[j].move;
            root_pass.find.found = false;
            int s = aspiration_search(t, c, board, squares, side, prev, depth, line_scores[k]);
            if (state.stop_search) {
                stopped = true;
                break;
            }
            if (!root_pass.find.found) break;
            found[k] = root_pass.find.line;
            // What the tables or the rules prove for the line's move is its score.
            found[k].score = tablebase_line_score(found[k].move, s);
            found[k].depth = depth;
            line_scores[k] = s;
            ++done;
        }
        root_pass.excluded_count = 0;
        if (stopped) {
            // A move that took the lead in the unfinished iteration's first
            // line has proved better than the last iteration's choice.
            if (done == 0 && lines == 1 && root_pass.find.found && root_pass.find.beat_first && depth > 1 &&
                (root_pass.find.line.move & MOVE_CORE_MASK) != (result & MOVE_CORE_MASK)) {
                result = root_pass.find.line.move;
                score = tablebase_line_score(result, root_pass.find.line.score);
                root_lines[0] = root_pass.find.line;
                root_lines[0].score = score;
                root_lines[0].depth = depth;
                complete_line(board, squares, side, prev, root_lines[0]);
                root_line_count = 1;
                state.elapsed_time = seconds_since_start();
                search_report.iteration(depth, score, nodes_searched(), result, true);
            }
            break;
        }
        if (done == 0) break;
        // Lines best first (a later line can score above an earlier one
        // only through the search's instability).
        for (int i = 1; i < done; ++i) {
            for (int j = i; j > 0 && found[j].score > found[j - 1].score; --j) {
                RootLine swap = found[j];
                found[j] = found[j - 1];
                found[j - 1] = swap;
            }
        }
        const Move before = result;
        const int last_score = score;
        for (int k = 0; k < done; ++k) {
            root_lines[k] = found[k];
            complete_line(board, squares, side, prev, root_lines[k]);
        }
        root_line_count = done;
        result = root_lines[0].move;
        score = root_lines[0].score;
        stable = (result & MOVE_CORE_MASK) == (before & MOVE_CORE_MASK) ? stable + 1 : 0;
        state.elapsed_time = seconds_since_start();
        search_report.iteration(depth, score, nodes_searched(), result, true);

        // The plan may start late: a ponder hit turns the open end into a budget.
        if (!plan.active) {
            plan = plan_time(state.time_per_move, state.clock_budget, state.clock_left);
            if (plan.active) plan.hard = state.time_per_move;
        }
        if (depth >= 4 && time_to_stop(plan, state.elapsed_time, stable, last_score - score, stable == 0)) break;
        if (search_limits.mate_moves > 0) {
            const int moves = mate_in_moves(score, depth, root_lines[0].pv_length, root_lines[0].ends_in_mate);
            if (moves > 0 && moves <= search_limits.mate_moves) break;
        }
    }

    stop_helper_threads();
    // The front end's budget as it set it (the next one may be worked out from it).
    if (planned && state.time_per_move == plan.hard) state.time_per_move = budget;
    state.node_count = nodes_searched();
    state.elapsed_time = seconds_since_start();
    search_report.search_ends();
    state.last_score = score;
    return result;
}
