// The node search of the default search: alpha-beta with the
// transposition table, pruning before and inside the move loop, late-move
// reductions and the history tables, and the quiescence search below it.
#include "search/search.h"

#include <cmath>

#include "board/attacks.h"
#include "board/gives_check.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/move_rules.h"
#include "board/movegen.h"
#include "board/see.h"
#include "frontend/engine_state.h"
#include "search/move_picker.h"
#include "search/root_moves.h"
#include "search/search_params.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/tt.h"

int search_uses_net = USE_NNUE_DEFAULT;
int search_net_option = USE_NNUE_DEFAULT;

namespace {

SearchContext contexts[MAX_SEARCH_THREADS];

// Reductions by depth and move number (search_params.h).
struct ReductionTable {
    int8_t r[64][64];
};

ReductionTable make_reductions() {
    ReductionTable t{};
    for (int d = 1; d < 64; ++d) {
        for (int m = 1; m < 64; ++m) t.r[d][m] = int8_t(LMR_BASE + std::log(double(d)) * std::log(double(m)) / LMR_DIVISOR);
    }
    return t;
}

const ReductionTable REDUCTIONS = make_reductions();

inline int reduction(int depth, int move_count) {
    return REDUCTIONS.r[depth < 63 ? depth : 63][move_count < 63 ? move_count : 63];
}

inline int mated_in(int ply) { return -MATE_SCORE + ply; }

// The static evaluation of the node at `ply`: the net's or assess's.
inline int static_evaluation(const SearchThread& t, const Board& board, int side, int ply) {
    SearchContext& c = contexts[t.index];
    if (search_uses_net) return net_stack_score(c.net, ply, side);
    return assess(board, side, c.pawns);
}

inline bool has_pieces(const Board& board, int side) {
    return (board[side] & (board[KNIGHT] | board[BISHOP] | board[ROOK] | board[QUEEN])) != 0;
}

// A position seen before on this path or in the game since the last
// irreversible move (or null move) is scored as a draw.
inline bool repeated(const SearchThread& t, const SearchContext& c, int ply, uint64_t key) {
    const int here = t.root_ply + ply;
    const int floor = c.repetition_floor[ply];
    for (int i = here - 4; i >= floor; i -= 2) {
        if (t.key_history[i] == key) return true;
    }
    return false;
}

inline void store_entry(const SearchThread& t, uint64_t key, Move move, int score, int bound, int depth, int ply,
                        int eval) {
    if (eval == NO_SCORE || eval <= TT_NO_EVAL || eval > 32767) eval = TT_NO_EVAL;
    if (!search_stopped(t)) tt_write_bucket(key, move, score_to_table(score, ply), bound, depth, eval);
}

// The static evaluation, from the table's entry when it holds one.
inline int evaluation_of(const SearchThread& t, const Board& board, int side, int ply, bool tt_hit,
                         const TtEntry& entry) {
    if (tt_hit) {
        const int stored = tt_entry_eval(entry);
        if (stored != TT_NO_EVAL) return stored;
    }
    return static_evaluation(t, board, side, ply);
}

// The move record of ply `ply` and the fifty-move and repetition counters of
// the ply after it, once move m of `side` is made.
inline void enter_move(SearchThread& t, SearchContext& c, int ply, Move m, int side) {
    PlyRecord& r = ply_record(c, ply);
    r.move = m;
    r.piece = coloured_piece(side, move_piece(m));
    r.continuation = &c.history->continuation[r.piece][move_to(m)];
    const bool irreversible = move_piece(m) == PAWN || move_captured(m) != EMPTY;
    c.fifty[ply + 1] = irreversible ? 0 : c.fifty[ply] + 1;
    c.repetition_floor[ply + 1] = irreversible ? t.root_ply + ply + 1 : c.repetition_floor[ply];
    net_stack_push(c.net, ply, m);
}

int quiescence(SearchContext& c, const Position& pos, int ply, int alpha, int beta, bool check) {
    SearchThread& t = *c.thread;
    Board& board = pos.board;
    Squares& squares = pos.squares;
    const int side = pos.side;
    const Move prev = pos.prev;
    check_clock(t);
    if (search_stopped(t)) return 0;
    ++*t.node_count;

    const bool pv = beta > alpha + 1;
    const uint64_t key = board[KEY_WORD];
    if (ply >= MAX_PLY) return check ? 0 : static_evaluation(t, board, side, ply);
    if (dead_position(board)) return 0;

    // Transposition table.
    Move tt_move = 0;
    TtEntry entry;
    const bool tt_hit = tt_read_bucket(key, entry);
    if (tt_hit) {
        const int score = score_from_table(entry.score, ply);
        if (!pv && (entry.bound == BOUND_EXACT || (entry.bound == BOUND_LOWER && score >= beta) ||
                    (entry.bound == BOUND_UPPER && score <= alpha)))
            return score;
        Move m = entry.move & MOVE_CORE_MASK;
        if (m && move_fits_position(board, squares, m, side, prev)) tt_move = with_castle_rights(board, m);
    }

    int best = -INFINITE_SCORE;
    int stand_pat = -INFINITE_SCORE;
    if (!check) {
        stand_pat = evaluation_of(t, board, side, ply, tt_hit, entry);
        if (stand_pat >= beta) return stand_pat;
        if (stand_pat > alpha) alpha = stand_pat;
        best = stand_pat;
    }

    MovePicker picker;
    begin_picker(picker, tt_move, 0, 0, 0, !check);
    int legal = 0;
    Move best_move = 0;
    const int original_alpha = alpha;
    for (Move m; (m = next_move(picker, *c.history, &ply_record(c, ply), board, squares, side, prev)) != 0;) {
        const bool capture = move_captured(m) != EMPTY;
        if (!check) {
            // Captures that lose material, or cannot lift the score near alpha.
            if (picker.stage > PICK_GOOD_CAPTURES) break;
            // Only on the hand-written evaluation: the net's men are worth more
            // than the exchange values (a queen some 1240), so there this would
            // skip captures that do reach alpha.
            if (!search_uses_net && capture && stand_pat + SEE_VALUE[move_captured(m)] + QUIESCENCE_DELTA < alpha &&
                move_new_piece(m) == move_piece(m))
                continue;
        }
        if (!make_if_legal(board, squares, m, side, prev, key)) continue;
        ++legal;
        record_thread_key(t, t.root_ply + ply + 1, board[KEY_WORD]);
        enter_move(t, c, ply, m, side);
        const bool gives_check = in_check(board, !side) != 0;
        const int score = -quiescence(c, {board, squares, !side, m}, ply + 1, -beta, -alpha, gives_check);
        unmake_move(board, squares, m, side, 1, key);
        if (search_stopped(t)) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                alpha = score;
                if (score >= beta) break;
            }
        }
        // In check, one legal evasion proves there is no mate here; the
        // quiet ones are still searched, as the stand pat is not allowed.
    }
    if (check && legal == 0) return mated_in(ply);

    const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
    store_entry(t, key, best_move, best, bound, 0, ply, check ? NO_SCORE : stand_pat);
    return best;
}

}  // namespace

SearchContext& search_context(int thread_index) {
    if (thread_index < 0 || thread_index >= MAX_SEARCH_THREADS) thread_index = 0;
    return contexts[thread_index];
}

void begin_context(SearchContext& c, int thread_index) {
    c.history = thread_index == 0 ? &main_history() : &history_for(thread_index);
    for (PlyRecord& r : c.stack) r = PlyRecord{nullptr, NO_SCORE, 0, 0};
    c.fifty[0] = state.halfmove_clock > 0 ? state.halfmove_clock : 0;
    c.repetition_floor[0] = state.irreversible_ply > 0 ? state.irreversible_ply : 0;
    for (auto& row : c.history->killers) row[0] = row[1] = 0;
}

int node_search(SearchContext& c, const Position& pos, int depth, int ply, int alpha, int beta, bool cut_node,
                bool check) {
    SearchThread& t = *c.thread;
    Board& board = pos.board;
    Squares& squares = pos.squares;
    const int side = pos.side;
    const Move prev = pos.prev;
    const bool pv = beta > alpha + 1;
    const bool root = ply == 0;
    if (root && search_uses_net) net_stack_root(c.net, board);

    // Step 1. The horizon (a side in check is searched one ply more), the clock.
    if (check && depth < 1) depth = 1;
    if (depth <= 0) return quiescence(c, pos, ply, alpha, beta, false);
    if (pv) pv_clear(t, t.root_ply + ply);
    check_clock(t);
    if (search_stopped(t)) return 0;
    ++*t.node_count;

    const uint64_t key = board[KEY_WORD];
    record_thread_key(t, t.root_ply + ply, key);

    // Step 2. Draws, the ply limit and mate distance.
    if (!root) {
        // A mate ends the game before the fifty-move rule can be claimed.
        if (c.fifty[ply] >= 100) return check && no_legal_move(board, squares, side, prev) ? mated_in(ply) : 0;
        if (dead_position(board) || repeated(t, c, ply, key)) return 0;
        if (ply >= MAX_PLY) return check ? 0 : static_evaluation(t, board, side, ply);
        if (alpha < mated_in(ply)) alpha = mated_in(ply);
        if (beta > -mated_in(ply + 1)) beta = -mated_in(ply + 1);
        if (alpha >= beta) return alpha;
    }

    // Step 3. Transposition table.
    Move tt_move = 0;
    TtEntry entry;
    bool tt_hit = tt_read_bucket(key, entry);
    int tt_score = NO_SCORE;
    if (tt_hit) {
        tt_score = score_from_table(entry.score, ply);
        if (!pv && entry.depth >= depth &&
            (entry.bound == BOUND_EXACT || (entry.bound == BOUND_LOWER && tt_score >= beta) ||
             (entry.bound == BOUND_UPPER && tt_score <= alpha))) {
            // A quiet move that still cuts off earns its history.
            Move m = entry.move & MOVE_CORE_MASK;
            if (tt_score >= beta && m && move_captured(m) == EMPTY && move_fits_position(board, squares, m, side, prev))
                update_quiet_history(*c.history, &ply_record(c, ply), side, m, history_bonus(depth));
            return tt_score;
        }
        Move m = entry.move & MOVE_CORE_MASK;
        if (m && move_fits_position(board, squares, m, side, prev)) tt_move = with_castle_rights(board, m);
    }

    int tablebase_floor = -INFINITE_SCORE;
    int tablebase_ceiling = INFINITE_SCORE;
    // Step 3b. Endgame tables, once few enough men are left: a result that
    // settles the window ends the node.
    if (!root && tablebase_probe_pieces && pop_count(board[WHITE] | board[BLACK]) <= tablebase_probe_pieces) {
        const int wdl = tablebase_probe_wdl(board, side, prev);
        if (wdl != WDL_FAILED) {
            const int score = wdl == WDL_WIN ? TABLEBASE_WIN_SCORE - ply : wdl == WDL_LOSS ? -TABLEBASE_WIN_SCORE + ply : 0;
            const int bound = wdl == WDL_WIN ? BOUND_LOWER : wdl == WDL_LOSS ? BOUND_UPPER : BOUND_EXACT;
            if (bound == BOUND_EXACT || (bound == BOUND_LOWER ? score >= beta : score <= alpha)) {
                store_entry(t, key, 0, score, bound, depth, ply, NO_SCORE);
                return score;
            }
            // Inside an open window the search goes on for a line, within
            // what the tables say.
            if (pv && bound == BOUND_LOWER) {
                tablebase_floor = score;
            } else if (pv) {
                tablebase_ceiling = score;
            }
        }
    }

    // Step 4. Static evaluation and whether it improves on two plies ago.
    PlyRecord& here = ply_record(c, ply);
    int eval = NO_SCORE;
    here.static_eval = NO_SCORE;
    if (!check) {
        eval = here.static_eval = evaluation_of(t, board, side, ply, tt_hit, entry);
        // A table bound on the same side is a better guess than the evaluation.
        if (tt_hit && tt_score != NO_SCORE &&
            ((entry.bound == BOUND_LOWER && tt_score > eval) || (entry.bound == BOUND_UPPER && tt_score < eval)))
            eval = tt_score;
    }
    const int two_back = ply_record(c, ply - 2).static_eval;
    const bool improving = !check && two_back != NO_SCORE && here.static_eval > two_back;
    c.history->killers[ply + 1][0] = c.history->killers[ply + 1][1] = 0;

    if (!pv && !check) {
        // Step 5. Reverse futility: far enough above beta to stand.
        if (depth <= RFP_MAX_DEPTH && eval - RFP_MARGIN * (depth - improving) >= beta && eval < MATE_RANGE_START &&
            beta > -MATE_RANGE_START)
            return eval;

        // Step 6. Null move: passing still beats beta.
        if (prev != 0 && depth >= NULL_MOVE_MIN_DEPTH && eval >= beta && has_pieces(board, side) &&
            beta > -MATE_RANGE_START) {
            const int above = (eval - beta) / NULL_MOVE_EVAL_DIVISOR;
            int r = NULL_MOVE_BASE + depth / NULL_MOVE_DEPTH_DIVISOR +
                    (above < NULL_MOVE_EVAL_MAX ? above : NULL_MOVE_EVAL_MAX);
            null_move_key(board, side, prev);
            PlyRecord& record = ply_record(c, ply);
            record.move = 0;
            record.continuation = nullptr;
            c.fifty[ply + 1] = c.fifty[ply] + 1;
            c.repetition_floor[ply + 1] = t.root_ply + ply + 1;
            net_stack_push(c.net, ply, 0);
            int score = -node_search(c, {board, squares, !side, 0}, depth - 1 - r, ply + 1, -beta, -beta + 1,
                                     !cut_node, false);
            board[KEY_WORD] = key;
            if (search_stopped(t)) return 0;
            if (score >= beta) return score >= MATE_RANGE_START ? beta : score;
        }
    }

    // Step 7. Internal iterative reduction: a node with no move from the
    // table is searched a little less deep.
    if (depth >= IIR_MIN_DEPTH && !tt_move && (pv || cut_node)) --depth;

    // Step 8. The moves.
    const Move counter = c.history->counters[ply_record(c, ply - 1).move ? ply_record(c, ply - 1).piece : 0]
                                            [move_to(ply_record(c, ply - 1).move)];
    MovePicker picker;
    if (root) tt_move = root_first_move(t, tt_move);
    begin_picker(picker, tt_move, c.history->killers[ply][0], c.history->killers[ply][1],
                 ply_record(c, ply - 1).move ? counter : 0, false);
    Move quiets_tried[64];
    int quiet_count = 0;
    Move captures_tried[32];
    int capture_count = 0;
    int move_count = 0;
    int best = -INFINITE_SCORE;
    Move best_move = 0;
    const int original_alpha = alpha;
    const bool pieces = has_pieces(board, side);

    for (Move m; (m = next_move(picker, *c.history, &ply_record(c, ply), board, squares, side, prev)) != 0;) {
        if (root && !root_move_allowed(t, m)) continue;
        const bool capture = move_captured(m) != EMPTY;
        const bool promotion = move_new_piece(m) != move_piece(m);
        const bool quiet = !capture && !promotion;

        // Step 9. Pruning in the move loop, once a move is known not to be
        // mated: losing captures near the leaves before they are made; late,
        // hopeless or losing quiet moves once made and known not to check.
        // Nothing is pruned or reduced while a mate is in the window: its
        // shortest line may need any move.
        const bool mate_window = alpha >= MATE_RANGE_START || alpha <= -MATE_RANGE_START;
        const bool may_prune = !root && best > -MATE_RANGE_START && pieces && !mate_window;
        bool prune_quiet = false;
        if (may_prune) {
            const int lmr_depth = depth - 1 - reduction(depth, move_count + 1);
            if (quiet) {
                prune_quiet = move_count >= (LMP_BASE + depth * depth) / (2 - improving) ||
                              (!check && lmr_depth <= FUTILITY_MAX_DEPTH &&
                               eval + FUTILITY_BASE + FUTILITY_MARGIN * (lmr_depth > 0 ? lmr_depth : 0) <= alpha) ||
                              (lmr_depth <= SEE_QUIET_MAX_DEPTH &&
                               !see_at_least(board, m, side, -SEE_QUIET_MARGIN * lmr_depth * lmr_depth));
            } else if (depth <= SEE_CAPTURE_MAX_DEPTH && !see_at_least(board, m, side, -SEE_CAPTURE_MARGIN * depth)) {
                continue;
            }
        }

        if (prune_quiet && !move_gives_check(board, m, side)) continue;
        if (!make_if_legal(board, squares, m, side, prev, key)) continue;
        const bool gives_check = in_check(board, !side) != 0;
        ++move_count;
        enter_move(t, c, ply, m, side);
        if (root) root_move_started(t, m, move_count);

        // Step 10. Late-move reductions, then the principal-variation search.
        int new_depth = depth - 1;
        int score;
        if (depth >= LMR_MIN_DEPTH && move_count > 1 + (pv ? 1 : 0) && (quiet || picker.stage >= PICK_BAD_CAPTURES) &&
            !mate_window) {
            int r = reduction(depth, move_count);
            if (!pv) ++r;
            if (cut_node) ++r;
            if (!improving) ++r;
            if (gives_check) --r;
            if (m == picker.killer1 || m == picker.killer2 || m == picker.counter) --r;
            if (quiet) r -= quiet_history_score(*c.history, &ply_record(c, ply), side, m) / LMR_HISTORY_DIVISOR;
            int reduced = new_depth - (r > 0 ? r : 0);
            if (reduced < 1) reduced = 1;
            if (reduced > new_depth) reduced = new_depth;
            score =
                -node_search(c, {board, squares, !side, m}, reduced, ply + 1, -alpha - 1, -alpha, true, gives_check);
            if (score > alpha && reduced < new_depth)
                score = -node_search(c, {board, squares, !side, m}, new_depth, ply + 1, -alpha - 1, -alpha,
                                     !cut_node, gives_check);
        } else if (!pv || move_count > 1) {
            score = -node_search(c, {board, squares, !side, m}, new_depth, ply + 1, -alpha - 1, -alpha, !cut_node,
                                 gives_check);
        } else {
            score = alpha + 1;
        }
        if (pv && (move_count == 1 || (score > alpha && score < beta)))
            score = -node_search(c, {board, squares, !side, m}, new_depth, ply + 1, -beta, -alpha, false, gives_check);
        unmake_move(board, squares, m, side, 1, key);
        if (search_stopped(t)) return 0;

        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                if (pv) pv_update(t, t.root_ply + ply, m);
                if (root) root_move_improved(t, m, score, move_count);
                if (score >= beta) break;
                alpha = score;
            }
        }
        if (m != best_move) {
            if (quiet && quiet_count < 64) quiets_tried[quiet_count++] = m;
            else if (capture && capture_count < 32) captures_tried[capture_count++] = m;
        }
    }

    // Step 11. Mate or stalemate.
    if (move_count == 0) {
        if (root && root_moves_restricted(t)) return 0;
        return check ? mated_in(ply) : 0;
    }

    // Step 12. The histories learn from a cutoff.
    if (best >= beta && best_move) {
        learn_from_cutoff(*c.history, &ply_record(c, ply), c.history->killers[ply], side, best_move, depth,
                          quiets_tried, quiet_count, captures_tried, capture_count);
    }

    if (best < tablebase_floor) best = tablebase_floor;
    if (best > tablebase_ceiling) best = tablebase_ceiling;
    const int bound = best >= beta ? BOUND_LOWER : best > original_alpha ? BOUND_EXACT : BOUND_UPPER;
    if (!root || !root_moves_restricted(t)) store_entry(t, key, best_move, best, bound, depth, ply, here.static_eval);
    return best;
}
