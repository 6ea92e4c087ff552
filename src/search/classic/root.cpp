// The root of the frozen search: the book first, then iterative deepening
// over the legal moves, one thinking line per completed iteration and per
// move that fails high.
#include "search/classic/root.h"

#include <cstring>

#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/classic/alpha_beta.h"
#include "search/classic/helper_search.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/classic/thread_moves.h"
#include "search/root.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/tt.h"

// The lines of the root moves in the iteration in progress, by list
// position (the several-line search), and the best line so far (the plain
// search).
static RootLine iteration_lines[MAX_MOVES];
static bool iteration_exact[MAX_MOVES];
static RootLine leading_line;

// The nodes of every search thread so far.
static uint64_t nodes_searched() { return state.node_count + helper_node_count(); }

// A thinking line; `completed` is false for a move that fails high and is
// searched again (its score is only a bound).
static void report_iteration(int iteration, int score, Move m, bool completed) {
    search_report.iteration(iteration, score, nodes_searched(), m, completed);
}

// Root move m has just been searched to an exact score: its line is m and
// the line the main thread's table holds for the position after it.
static void take_line(RootLine& line, Move m, int score, int depth) {
    const PvTable& table = *main_search_thread.pv;
    int tail = table.length[1];
    if (tail > MAX_PV_MOVES - 1) tail = MAX_PV_MOVES - 1;
    line.move = set_order_score(m, 0);
    line.score = score;
    line.depth = depth;
    line.pv[0] = line.move;
    for (int i = 0; i < tail; i++) line.pv[i + 1] = table.moves[1][i];
    line.pv_length = tail + 1;
    line.ends_in_mate = false;
}


// Whether the iteration of depth w just completed, with this score for its
// best line, has proved the mate search_limits.mate_moves asks for.
static bool mate_found(int w, int score) {
    if (search_limits.mate_moves <= 0 || root_line_count == 0) return false;
    const int moves = mate_in_moves(score, w, root_lines[0].pv_length, root_lines[0].ends_in_mate);
    return moves > 0 && moves <= search_limits.mate_moves;
}


// One iteration at depth w that keeps exact scores for the best k root
// moves: each move is searched with a null window at the k-th best score so
// far (the full window while fewer than k are known) and, when it beats it,
// again from there up, which makes its score exact. Scores the list for the
// next iteration and sorts it; false when the search was stopped.
static bool several_line_iteration(SearchThread& thread, Board& board, Squares& squares, int side, Move prev,
                                   Move* list, int n, int w, int k) {
    const uint64_t key = board[KEY_WORD];
    const int placement = thread.placement;
    const int child_ply = state.game_ply + 1;
    int top[MAX_MULTI_PV];
    int known = 0;
    int tie_break = 0;
    for (int i = 0; i < n; i++) {
        Move m = list[i];
        root_progress.move_number = i + 1;
        root_progress.move = m;
        const int alpha = known < k ? -INFINITE_SCORE : top[k - 1];
        search_make_legal(thread, board, squares, m, side, prev);
        int t;
        if (alpha <= -INFINITE_SCORE) {
            t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                    INFINITE_SCORE, 1, 1));
        } else {
            t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, int16_t(-alpha - 1),
                                    int16_t(-alpha), 1, 1));
            if (t > alpha) {
                t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                        int16_t(-alpha), 1, 1));
            }
        }
        search_unmake(thread, board, squares, m, side, key, placement);
        if (state.stop_search) return false;
        iteration_exact[i] = t > alpha;
        if (t > alpha) {
            take_line(iteration_lines[i], m, t, w);
            int at = known < k ? known++ : k - 1;
            while (at > 0 && top[at - 1] < t) {
                top[at] = top[at - 1];
                --at;
            }
            top[at] = t;
            list[i] = set_order_score(m, t);
        } else {
            list[i] = set_order_score(m, t + tie_break);
        }
        tie_break--;
    }
    sort_moves(list, n);
    // The first k of the sorted list are the moves with the k best exact
    // scores (a move pushed out of the k best may tie the last of them; its
    // score and line are exact too).
    int lines = 0;
    for (int j = 0; j < k && j < n; j++) {
        int found = -1;
        for (int i = 0; i < n && found < 0; i++) {
            if (iteration_exact[i] && (iteration_lines[i].move & MOVE_CORE_MASK) == (list[j] & MOVE_CORE_MASK))
                found = i;
        }
        if (found < 0) break;
        root_lines[lines] = iteration_lines[found];
        complete_line(board, squares, side, prev, root_lines[lines]);
        lines++;
    }
    root_line_count = lines;
    return true;
}

// The helper threads' killer and counter tables.
static OrderingTables helper_ordering[MAX_SEARCH_THREADS - 1];

// A helper of this search: its tables and placement first (the killer rows
// of the plies this search can reach, and every counter move, cleared).
static void classic_helper(int k, SearchThread& t, Board& board, Squares& squares, const RootTask& task) {
    OrderingTables& tables = helper_ordering[k];
    std::memset(tables.counter_moves, 0, sizeof tables.counter_moves);
    int game_keys = task.game_ply + 1;
    if (game_keys > KEY_HISTORY_SIZE) game_keys = KEY_HISTORY_SIZE;
    for (int ply = game_keys - 1; ply >= 0 && ply < KEY_HISTORY_SIZE && ply < game_keys + MAX_SEARCH_PLIES; ply++) {
        tables.killer_moves[ply][0] = 0;
        tables.killer_moves[ply][1] = 0;
    }
    t.ordering = &tables;
    t.placement = placement_score(board);
    search_as_helper(k, t, board, squares, task);
}

Move classic_root_search(Board& board, Squares& squares, int side, int max_depth, Move prev) {
    const uint64_t key = board[KEY_WORD];
    Move list[MAX_MOVES];
    Move book_move;
    const int n = begin_root_search(board, squares, side, prev, list, book_move);
    if (n == 0) return 0;
    if (book_move) return book_move;
    order_root_moves(list, n, side);

    Move first = list[0];
    if (const TtEntry* entry = tt_probe(key)) {
        if (entry->bound == BOUND_EXACT || entry->bound == BOUND_LOWER) {
            Move m = entry->move & MOVE_CORE_MASK;
            for (int i = 0; i < n; i++) {
                if ((list[i] & MOVE_CORE_MASK) == m) {
                    first = with_castle_rights(board, m);
                    break;
                }
            }
        }
    }
    Move result = first;
    search_report.iterations_begin();
    int score = -INFINITE_SCORE;
    const int child_ply = state.game_ply + 1;
    SearchThread& thread = main_search_thread;
    const int placement = placement_score(board);
    thread.placement = placement;
    thread.clock_countdown = 0;
    thread.root_ply = state.game_ply;
    start_helper_threads(board, squares, side, max_depth, prev, list, n, classic_helper);
    int line_count = search_limits.line_count < MAX_MULTI_PV ? search_limits.line_count : MAX_MULTI_PV;
    if (line_count > n) line_count = n;

    root_progress = {0, 0, n, first};
    if (line_count > 1) {
        // The first move leads the list; the others keep their order.
        for (int i = 0; i < n; i++) {
            if ((list[i] & MOVE_CORE_MASK) == (first & MOVE_CORE_MASK)) {
                for (int j = i; j > 0; j--) list[j] = list[j - 1];
                list[0] = first;
                break;
            }
        }
    }
    for (int w = 1; w <= max_depth; w++) {
        root_progress.depth = w;
        root_progress.move_number = 1;
        root_progress.move = first;
        if (line_count > 1) {
            if (!several_line_iteration(thread, board, squares, side, prev, list, n, w, line_count)) break;
            result = list[0];
            score = tablebase_root_score(move_order_score(list[0]));
            state.elapsed_time = seconds_since_start();
            report_iteration(w, score, result, true);
            if (mate_found(w, score)) break;
            continue;
        }
        search_make_legal(thread, board, squares, first, side, prev);
        int s = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, first, -INFINITE_SCORE,
                                    INFINITE_SCORE, 1, 1));
        search_unmake(thread, board, squares, first, side, key, placement);
        score = s > -INFINITE_SCORE ? s : -INFINITE_SCORE;
        if (state.stop_search) break;
        take_line(leading_line, first, score, w);

        int best = score;
        int full_window = s <= -INFINITE_SCORE;
        Move best_move = first;
        int tie_break = 0;
        bool timed_out = false;
        for (int i = 0; i < n; i++) {
            Move m = list[i];
            if ((m & MOVE_CORE_MASK) == (first & MOVE_CORE_MASK)) {
                list[i] = set_order_score(m, s);
                tie_break--;
                continue;
            }
            root_progress.move_number = i + 1;
            root_progress.move = m;
            search_make_legal(thread, board, squares, m, side, prev);
            int t;
            if (full_window) {
                t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                        int16_t(-best), 1, 1));
            } else {
                t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, int16_t(-best - 1),
                                        int16_t(-best), 1, 1));
                if (t > best) {
                    full_window = 1;
                    state.elapsed_time = seconds_since_start();
                    report_iteration(w, best, m, false);
                    t = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                            int16_t(-best), 1, 1));
                }
            }
            search_unmake(thread, board, squares, m, side, key, placement);
            if (state.stop_search) {
                timed_out = true;
                break;
            }
            if (t > best) {
                best = t;
                full_window = 0;
                list[i] = set_order_score(m, t);
                best_move = list[i];
                take_line(leading_line, m, t, w);
            } else {
                list[i] = set_order_score(m, t + tie_break);
            }
            tie_break--;
        }
        if (!timed_out) {
            result = best_move;
            root_lines[0] = leading_line;
            complete_line(board, squares, side, prev, root_lines[0]);
            root_line_count = 1;
        }
        score = tablebase_root_score(best);

        sort_moves(list, n);
        state.elapsed_time = seconds_since_start();
        if (!state.stop_search) report_iteration(w, score, best_move, true);
        first = best_move;
        if (!timed_out && mate_found(w, best)) break;
    }

    // The helpers end with the main thread's search; the node count becomes
    // the sum over all threads.
    stop_helper_threads();
    state.node_count = nodes_searched();
    state.elapsed_time = seconds_since_start();
    search_report.search_ends();
    state.last_score = int16_t(score);
    return result;
}
