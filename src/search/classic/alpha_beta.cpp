// Principal-variation alpha-beta search: fail hard below alpha, fail soft
// above beta, with repetition detection, extensions, pruning near the
// leaves, the transposition table, a verified null move, internal iterative
// deepening and staged move generation.
#include "search/classic/alpha_beta.h"

#include "board/attacks.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/classic/evaluate.h"
#include "eval/classic/mate.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/classic/iid.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/classic/quiesce.h"
#include "search/classic/table_line.h"
#include "search/classic/thread_moves.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/tt.h"

constexpr int FUTILITY_MARGIN = 1200;
constexpr int RAZOR_MAX_DEPTH = 3;
constexpr int NULL_MOVE_MIN_DEPTH = 3;
constexpr int NULL_MOVE_REDUCTION = 3;
constexpr int NULL_MOVE_DEEP_REDUCTION = 4;
constexpr int NULL_MOVE_DEEP_DEPTH = 6;
constexpr int NULL_VERIFY_REDUCTION = 6;
constexpr int IID_MIN_DEPTH = 4;
constexpr int QUIET_REDUCTION_MAX_DEPTH = 2;
constexpr int MIN_SIDE_MEN = 3;
constexpr int REPETITION_DRAW_COUNT = 3;

// Scores and windows are signed 16-bit values.
static inline int neg16(int x) { return int16_t(-x); }

static inline bool both_sides_have_men(const Board& board) {
    return pop_count(board[WHITE]) >= MIN_SIDE_MEN && pop_count(board[BLACK]) >= MIN_SIDE_MEN;
}

// Counts the entries of the same side to move back to the game's last
// irreversible move: positions before it cannot occur again.
static inline bool repeated_third_time(const uint64_t* key_history, int ply, uint64_t key) {
    const int oldest = state.irreversible_ply > 0 ? state.irreversible_ply : 0;
    int count = 0;
    for (int i = ply; i >= oldest; i -= 2) {
        if (key_history[i] == key && ++count >= REPETITION_DRAW_COUNT) return true;
    }
    return false;
}

// Stores the node's result unless the thread's search has been stopped.
static inline void store(const SearchThread& thread, uint64_t key, Move move, int score, int bound, int depth,
                         int ply) {
    if (!search_stopped(thread)) tt_write(key, move, score, bound, depth, ply);
}

// The reply to move m (already made) searched to depth d: with the full
// window while full_window is set, otherwise with a null window first and,
// when that beats alpha, again with the full window (which then stays on).
static inline int search_child(SearchThread& t, Board& board, Squares& squares, int side, int d, int ply, Move m,
                               int alpha, int beta, int& full_window, int count_stats, int null_ok) {
    if (full_window) {
        return neg16(
            alpha_beta(t, board, squares, !side, d, ply + 1, m, neg16(beta), neg16(alpha), count_stats, null_ok));
    }
    int s = neg16(
        alpha_beta(t, board, squares, !side, d, ply + 1, m, neg16(alpha + 1), neg16(alpha), count_stats, null_ok));
    if (s > alpha) {
        full_window = 1;
        s = neg16(
            alpha_beta(t, board, squares, !side, d, ply + 1, m, neg16(beta), neg16(alpha), count_stats, null_ok));
    }
    return s;
}

int alpha_beta(Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha, int beta,
               int count_stats, int null_ok) {
    SearchThread& t = main_search_thread;
    t.placement = placement_score(board);
    t.clock_countdown = 0;
    return alpha_beta(t, board, squares, side, depth, ply, prev, alpha, beta, count_stats, null_ok);
}

int alpha_beta(SearchThread& t, Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha,
               int beta, int count_stats, int null_ok) {
    // Start fetching the table entry of a node that will probe it; the clock
    // and the tests before the probe hide part of the memory latency.
    if (depth >= 1) __builtin_prefetch(&tt_table[tt_slot_index(board[KEY_WORD])]);

    // 1. Clock, read once in CLOCK_CHECK_INTERVAL nodes; once the time is
    // up (or the search is stopped) every node returns at once.
    check_clock(t);
    if (search_stopped(t)) return 0;
    if (beta > alpha + 1) pv_clear(t, ply);

    // Past the end of key_history (and killer_moves) only the quiescence
    // search runs; it touches neither table.
    if (ply >= KEY_HISTORY_SIZE - 1 || ply < 0) return quiesce(t, board, squares, side, prev, alpha, beta, count_stats);

    // 2. Repetition.
    const uint64_t key = board[KEY_WORD];
    const int placement = t.placement;
    record_thread_key(t, ply, key);
    if (repeated_third_time(t.key_history, ply, key)) return 0;

    // 3. Extensions.
    const int depth_in = depth;
    const int check = in_check(board, side);
    if (check) depth++;
    else if (move_piece(prev) == PAWN && move_new_piece(prev) == QUEEN) depth++;

    // 4. Horizon.
    if (depth <= 0) return quiesce(t, board, squares, side, prev, alpha, beta, count_stats);

    // 5.
    if (count_stats) ++*t.node_count;

    const bool pv = beta > alpha + 1;

    // 6. Futility pruning and razoring (never after an extension).
    if (depth == depth_in && (depth == 1 || (depth <= RAZOR_MAX_DEPTH && alpha == beta - 1))) {
        int e = score_from_placement(board, placement);
        e = int16_t(side == BLACK ? -e : e);
        if (depth == 1 && e + FUTILITY_MARGIN < alpha) return alpha;
        if (depth <= RAZOR_MAX_DEPTH && alpha == beta - 1 && e + FUTILITY_MARGIN < beta) {
            int q = quiesce(t, board, squares, side, prev, alpha, beta, count_stats);
            if (q < beta) return q;
        }
    }

    // 7. Transposition table.
    Move hash_move = 0;
    TtEntry entry;
    if (tt_read(key, entry)) {
        int score = entry.score;
        int bound = entry.bound;
        if (entry.depth >= depth) {
            if (bound == BOUND_EXACT) {
                if (score > alpha) alpha = score;
                if (score < beta) beta = score;
            } else if (bound == BOUND_LOWER) {
                if (score > alpha) alpha = score;
            } else if (bound == BOUND_UPPER) {
                if (score < beta) beta = score;
            }
            if (alpha >= beta) {
                // The table ends the line here; it also holds the rest of it.
                if (pv) pv_from_table(*t.pv, ply - t.root_ply, board, squares, side, prev, depth);
                return alpha;
            }
        }
        Move m = entry.move & MOVE_CORE_MASK;
        if ((bound == BOUND_EXACT || bound == BOUND_LOWER) && m != 0 &&
            move_fits_position(board, squares, m, side, prev)) {
            hash_move = with_castle_rights(board, m);
        }
    }

    // 7b. Endgame tables, once few enough men are left: a result that
    // settles the window ends the node, kept in the table as a bound.
    if (tablebase_probe_pieces && pop_count(board[WHITE] | board[BLACK]) <= tablebase_probe_pieces) {
        const int wdl = tablebase_probe_wdl(board, side, prev);
        if (wdl != WDL_FAILED) {
            const int distance = ply - t.root_ply;
            const int score = wdl == WDL_WIN    ? TABLEBASE_WIN_SCORE - distance
                              : wdl == WDL_LOSS ? -TABLEBASE_WIN_SCORE + distance
                                                : 0;
            const int tb_bound = wdl == WDL_WIN ? BOUND_LOWER : wdl == WDL_LOSS ? BOUND_UPPER : BOUND_EXACT;
            if (tb_bound == BOUND_EXACT || (tb_bound == BOUND_LOWER ? score >= beta : score <= alpha)) {
                store(t, key, 0, score, tb_bound, depth, ply);
                return score <= alpha ? alpha : score;
            }
        }
    }

    // 8. Null move with verification.
    if (prev != 0 && null_ok && !pv && depth >= NULL_MOVE_MIN_DEPTH && !check && both_sides_have_men(board) &&
        beta < MATE_SCORE) {
        int r = depth > NULL_MOVE_DEEP_DEPTH ? NULL_MOVE_DEEP_REDUCTION : NULL_MOVE_REDUCTION;
        null_move_key(board, side, prev);
        int null_depth = depth - r - 1 > 1 ? depth - r - 1 : 1;
        int s = neg16(alpha_beta(t, board, squares, !side, null_depth, ply + 1, 0, neg16(beta),
                                 int16_t(neg16(beta) + 1), count_stats, 1));
        board[KEY_WORD] = key;
        if (s >= beta) {
            int verify_depth = depth - NULL_VERIFY_REDUCTION > 1 ? depth - NULL_VERIFY_REDUCTION : 1;
            int v = alpha_beta(t, board, squares, side, verify_depth, ply, prev, alpha, beta, count_stats, 0);
            if (v >= beta) return v;
        }
    }

    // 9. Internal iterative deepening.
    if (hash_move == 0 && depth >= IID_MIN_DEPTH) {
        Move m = iid_move(t, board, squares, side, depth - IID_REDUCTION, ply, prev, alpha, beta);
        if (m & MOVE_CORE_MASK) hash_move = with_castle_rights(board, m);
    }
    Move best_move = hash_move;
    int full_window = 1;
    int bound = BOUND_UPPER;
    int legal = 0;

    // 10. Hash move.
    if (hash_move && search_make(t, board, squares, hash_move, side, prev, key)) {
        legal = 1;
        int s = neg16(alpha_beta(t, board, squares, !side, depth - 1, ply + 1, hash_move, neg16(beta), neg16(alpha),
                                 count_stats, null_ok));
        if (s >= beta) {
            if (move_captured(hash_move) == EMPTY) {
                update_counter_move(*t.ordering, prev, hash_move);
                update_killers(*t.ordering, hash_move, s, ply);
            }
            // Inside an open window a bound from the table can make a
            // cutoff of a score the parent takes as exact: it keeps the line.
            if (pv) pv_update(t, ply, hash_move);
            store(t, key, hash_move, s, BOUND_LOWER, depth, ply);
            search_unmake(t, board, squares, hash_move, side, key, placement);
            return s;
        }
        if (s > alpha) {
            alpha = s;
            full_window = 0;
            bound = BOUND_EXACT;
            pv_update(t, ply, hash_move);
        }
        search_unmake(t, board, squares, hash_move, side, key, placement);
    }
    const uint64_t hash_core = hash_move & MOVE_CORE_MASK;

    // 11. Captures. The list buffer is used again for the quiet moves.
    Move list[MAX_MOVES];
    int n = gen_captures_unsorted(board, squares, list, side, prev);
    for (int i = 0; i < n; i++) {
        if (search_stopped(t)) return 0;
        Move m = next_best_move(list, i, n);
        if ((m & MOVE_CORE_MASK) == hash_core) continue;
        if (!search_make(t, board, squares, m, side, prev, key)) continue;
        legal++;
        int s =
            search_child(t, board, squares, side, depth - 1, ply, m, alpha, beta, full_window, count_stats, null_ok);
        search_unmake(t, board, squares, m, side, key, placement);
        if (s >= beta) {
            // Inside an open window a bound from the table can make a
            // cutoff of a score the parent takes as exact: it keeps the line.
            if (pv) pv_update(t, ply, m);
            store(t, key, m, s, BOUND_LOWER, depth, ply);
            return s;
        }
        if (s > alpha) {
            alpha = s;
            full_window = 0;
            bound = BOUND_EXACT;
            best_move = m;
            pv_update(t, ply, m);
        }
    }

    // 12. Quiet moves, generated only now.
    n = gen_quiet_moves_unsorted(board, squares, list, side, prev, ply, *t.ordering);
    const bool may_reduce = !pv && !check && depth <= QUIET_REDUCTION_MAX_DEPTH && depth == depth_in &&
                            both_sides_have_men(board);
    for (int i = 0; i < n; i++) {
        if (search_stopped(t)) return 0;
        Move m = next_best_move(list, i, n);
        if ((m & MOVE_CORE_MASK) == hash_core) continue;
        if (!search_make(t, board, squares, m, side, prev, key)) continue;
        legal++;
        // A quiet move takes no man, so the men counts are those before it.
        const bool reduced = may_reduce && !in_check(board, !side);
        const int d = reduced ? depth - 2 : depth - 1;
        int s = search_child(t, board, squares, side, d, ply, m, alpha, beta, full_window, count_stats, null_ok);
        if (reduced && s > alpha) {
            s = neg16(alpha_beta(t, board, squares, !side, depth - 1, ply + 1, m, neg16(beta), neg16(alpha),
                                 count_stats, null_ok));
        }
        search_unmake(t, board, squares, m, side, key, placement);
        if (s >= beta) {
            update_counter_move(*t.ordering, prev, m);
            update_killers(*t.ordering, m, s, ply);
            // Inside an open window a bound from the table can make a
            // cutoff of a score the parent takes as exact: it keeps the line.
            if (pv) pv_update(t, ply, m);
            store(t, key, m, s, BOUND_LOWER, depth, ply);
            return s;
        }
        if (s > alpha) {
            alpha = s;
            full_window = 0;
            bound = BOUND_EXACT;
            best_move = m;
            pv_update(t, ply, m);
        }
    }

    // 13. No legal move: checkmate or stalemate.
    if (legal == 0) return check ? mated_score() : 0;

    // 14. An open window that no move raised: the parent may still take the
    // score (alpha, or the table's bound) as exact, with the table's line.
    if (pv && bound == BOUND_UPPER) pv_from_table(*t.pv, ply - t.root_ply, board, squares, side, prev, depth);
    store(t, key, best_move, alpha, bound, depth, ply);
    return alpha;
}
