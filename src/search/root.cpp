// The root: the book first, then iterative deepening over the legal moves,
// one thinking line per completed iteration and per move that fails high.
#include "search/root.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/alpha_beta.h"
#include "search/helper_search.h"
#include "search/ordering.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tt.h"

SearchLimits search_limits;
RootProgress root_progress;

static double seconds_since_start() {
    return int32_t(uint32_t(millisecond_clock()) - uint32_t(state.search_start_ticks)) / 1000.0;
}

// The nodes of every search thread so far.
static uint32_t nodes_searched() { return state.node_count + helper_node_count(); }

// A thinking line; `completed` is false for a move that fails high and is
// searched again (its score is only a bound).
static void report_iteration(int iteration, int score, Move m, bool completed) {
    search_report.iteration(iteration, score, nodes_searched(), m, completed);
}

static inline Move with_castle_rights(const Board& board, Move m) {
    return (m & MOVE_CORE_MASK) | ((board[CASTLE_WORD] & 15) << 30);
}

Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev) {
    state.node_count = 0;
    state.search_start_ticks = millisecond_clock();
    state.elapsed_time = 0;
    state.stop_search = 0;
    const uint64_t key = board[KEY_WORD];
    record_key(state.game_ply, key);

    Move list[MAX_MOVES];
    const int n = gen_legal_moves(board, squares, list, side, prev);
    if (n == 0) return 0;

    if (search_limits.use_book && state.game_ply <= BOOK_MAX_PLY) {
        BookProbe probe = look_up_book(side, prev);
        search_report.book_probed(probe);
        Move book = probe.move & MOVE_CORE_MASK;
        if (book) {
            for (int i = 0; i < n; i++) {
                if ((list[i] & MOVE_CORE_MASK) == book) return with_castle_rights(board, book);
            }
        }
    }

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
    start_helper_threads(board, squares, side, max_depth, prev, list, n, search_as_helper);

    root_progress = {0, 0, n, first};
    for (int w = 1; w <= max_depth; w++) {
        root_progress.depth = w;
        root_progress.move_number = 1;
        root_progress.move = first;
        search_make_legal(thread, board, squares, first, side, prev);
        int s = int16_t(-alpha_beta(thread, board, squares, !side, w - 1, child_ply, first, -INFINITE_SCORE,
                                    INFINITE_SCORE, 1, 1));
        search_unmake(thread, board, squares, first, side, key, placement);
        score = s > -INFINITE_SCORE ? s : -INFINITE_SCORE;
        if (state.stop_search) break;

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
            } else {
                list[i] = set_order_score(m, t + tie_break);
            }
            tie_break--;
        }
        if (!timed_out) result = best_move;
        score = best;

        sort_moves(list, n);
        state.elapsed_time = seconds_since_start();
        if (!state.stop_search) report_iteration(w, best, best_move, true);
        first = best_move;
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

int principal_variation(Board& board, Squares& squares, int side, Move prev, Move best, Move* out, int max,
                        bool* ends_in_mate) {
    if (ends_in_mate) *ends_in_mate = false;
    if (max < 1 || best == 0) return 0;
    uint64_t keys_before[MAX_PV_MOVES];
    if (max > MAX_PV_MOVES) max = MAX_PV_MOVES;
    int count = 0;
    Move m = best;
    for (;;) {
        keys_before[count] = board[KEY_WORD];
        make_move(board, squares, m, side, 1, prev);
        out[count++] = m;
        prev = m;
        side = !side;
        if (count == max) break;
        const TtEntry* entry = tt_probe(board[KEY_WORD]);
        if (entry == nullptr || (entry->move & MOVE_CORE_MASK) == 0) break;
        Move next = with_castle_rights(board, entry->move);
        if (!move_fits_position(board, squares, next, side, prev)) break;
        bool repeated = false;
        for (int i = 0; i < count; ++i) repeated = repeated || keys_before[i] == board[KEY_WORD];
        if (repeated) break;
        uint64_t key = board[KEY_WORD];
        make_move(board, squares, next, side, 1, prev);
        bool legal = !in_check(board, side);
        unmake_move(board, squares, next, side, 1, key);
        if (!legal) break;
        m = next;
    }
    if (ends_in_mate) *ends_in_mate = in_check(board, side) && !has_legal_move(board, squares, side);
    for (int i = count - 1; i >= 0; --i) {
        side = !side;
        unmake_move(board, squares, out[i], side, 1, keys_before[i]);
    }
    return count;
}
