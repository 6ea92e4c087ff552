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
#include "search/search.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/tt.h"

SearchLimits search_limits;
RootProgress root_progress;
RootLine root_lines[MAX_MULTI_PV];
int root_line_count = 0;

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

// Whether the position's key occurred in the game since its last
// irreversible move.
static bool seen_in_game(uint64_t key) {
    int oldest = state.irreversible_ply > 0 ? state.irreversible_ply : 0;
    for (int ply = state.game_ply; ply >= oldest; --ply) {
        if (ply < KEY_HISTORY_SIZE && state.key_history[ply] == key) return true;
    }
    return false;
}

// Checks a line move by move (a move that does not fit ends it), and when
// it stops short of its depth at a position that is neither checkmate nor
// stalemate nor seen before (a table cutoff ended it), goes on with the
// table's moves up to the depth. Notes whether it ends in checkmate. Board
// and Squares are left as they were.
void complete_line(Board& board, Squares& squares, int side, Move prev, RootLine& line) {
    uint64_t keys_before[MAX_PV_MOVES];
    int count = 0;
    int target = line.depth > line.pv_length ? line.depth : line.pv_length;
    if (target > MAX_PV_MOVES) target = MAX_PV_MOVES;
    while (count < target) {
        Move m;
        if (count < line.pv_length) {
            m = with_castle_rights(board, line.pv[count]);
        } else {
            if (count == 0 || seen_in_game(board[KEY_WORD])) break;
            const TtEntry* entry = tt_probe(board[KEY_WORD]);
            if (entry == nullptr || (entry->move & MOVE_CORE_MASK) == 0) break;
            m = with_castle_rights(board, entry->move);
        }
        if (!move_fits_position(board, squares, m, side, prev)) break;
        const uint64_t key = board[KEY_WORD];
        make_move(board, squares, m, side, 1, prev);
        if (in_check(board, side)) {
            unmake_move(board, squares, m, side, 1, key);
            break;
        }
        // The table's moves stop where the line comes back to a position
        // of its own.
        bool repeated = false;
        if (count >= line.pv_length) {
            for (int i = 0; i < count; ++i) repeated = repeated || keys_before[i] == board[KEY_WORD];
        }
        keys_before[count] = key;
        line.pv[count++] = m;
        prev = m;
        side = !side;
        if (repeated) break;
    }
    line.pv_length = count;
    line.ends_in_mate = count > 0 && in_check(board, side) && !has_legal_move(board, squares, side);
    for (int i = count - 1; i >= 0; --i) {
        side = !side;
        unmake_move(board, squares, line.pv[i], side, 1, keys_before[i]);
    }
}

int mate_in_moves(int score, int depth, int plies, bool ends_in_mate) {
    if (score < MATE_RANGE_START && score > -MATE_RANGE_START) return 0;
    if (!state.classic) {
        // The engine's own search counts mates from the root.
        int moves = (MATE_SCORE - (score > 0 ? score : -score) + 1) / 2;
        if (moves < 1) moves = 1;
        return score > 0 ? moves : -moves;
    }
    int length = ends_in_mate ? plies : (plies > depth ? plies : depth);
    int moves = (length + 1) / 2;
    if (moves < 1) moves = 1;
    return score > 0 ? moves : -moves;
}

// Whether the iteration of depth w just completed, with this score for its
// best line, has proved the mate search_limits.mate_moves asks for.
static bool mate_found(int w, int score) {
    if (search_limits.mate_moves <= 0 || root_line_count == 0) return false;
    const int moves = mate_in_moves(score, w, root_lines[0].pv_length, root_lines[0].ends_in_mate);
    return moves > 0 && moves <= search_limits.mate_moves;
}

static int restrict_to_search_moves(Move* list, int n) {
    if (search_limits.search_move_count <= 0) return n;
    int kept = 0;
    for (int i = 0; i < n; i++) {
        bool wanted = false;
        for (int j = 0; j < search_limits.search_move_count && j < MAX_MOVES; j++)
            wanted = wanted || (search_limits.search_moves[j] & MOVE_CORE_MASK) == (list[i] & MOVE_CORE_MASK);
        if (wanted) list[kept++] = list[i];
    }
    return kept > 0 ? kept : n;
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

void start_search_record() {
    state.node_count = 0;
    state.search_start_ticks = millisecond_clock();
    state.elapsed_time = 0;
    root_progress = {};
    forget_helper_nodes();
    tablebase_hits.store(0, std::memory_order_relaxed);
}

int begin_root_search(Board& board, Squares& squares, int side, Move prev, Move* list, Move& book_move) {
    // Also before the early returns: a position without a legal move shows
    // an empty record, not the last search's.
    start_search_record();
    state.stop_search = 0;
    record_key(state.game_ply, board[KEY_WORD]);
    root_line_count = 0;
    book_move = 0;
    int n = restrict_to_search_moves(list, gen_legal_moves(board, squares, list, side, prev));
    // A position the endgame tables hold keeps only the moves they rate best.
    // (Classic keeps one line's choice whatever MultiPV asks.)
    const int lines = state.classic ? 1 : search_limits.line_count;
    n = tablebase_filter_root(board, squares, side, prev, state.halfmove_clock, lines, list, n);
    if (n == 0 || !search_limits.use_book || state.game_ply > BOOK_MAX_PLY) return n;

    BookProbe probe = look_up_book(side, prev);
    search_report.book_probed(probe);
    Move book = probe.move & MOVE_CORE_MASK;
    for (int i = 0; book && i < n; i++) {
        if ((list[i] & MOVE_CORE_MASK) == book) {
            book_move = with_castle_rights(board, book);
            break;
        }
    }
    return n;
}

Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev) {
    if (!state.classic) return strong_root_search(board, squares, side, max_depth, prev);
    const uint64_t key = board[KEY_WORD];
    Move list[MAX_MOVES];
    Move book_move;
    const int n = begin_root_search(board, squares, side, prev, list, book_move);
    if (n == 0) return 0;
    if (book_move) return book_move;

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
    start_helper_threads(board, squares, side, max_depth, prev, list, n, search_as_helper);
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
