// What every root search uses: the start of a search (its record, the root
// moves, the book), the lines it reports and their mate distances, and the
// principal variation of a finished search.
#include "search/root.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tablebase.h"
#include "search/tt.h"

SearchLimits search_limits;
RootProgress root_progress;
RootLine root_lines[MAX_MULTI_PV];
int root_line_count = 0;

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
        // The default search counts mates from the root.
        int moves = (MATE_SCORE - (score > 0 ? score : -score) + 1) / 2;
        if (moves < 1) moves = 1;
        return score > 0 ? moves : -moves;
    }
    int length = ends_in_mate ? plies : (plies > depth ? plies : depth);
    int moves = (length + 1) / 2;
    if (moves < 1) moves = 1;
    return score > 0 ? moves : -moves;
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
