// The default search's root as its node search sees it at ply 0.
#include "search/root_moves.h"

#include "search/search_threads.h"

RootPass root_pass;

bool in_move_list(const Move* list, int n, Move m) {
    for (int i = 0; i < n; ++i) {
        if ((list[i] & MOVE_CORE_MASK) == (m & MOVE_CORE_MASK)) return true;
    }
    return false;
}

// The line of root move m: the main thread's line from the root, or m alone
// when the line does not start with it.
static void take_line(RootLine& line, const SearchThread& t, Move m, int score, int depth) {
    const PvTable& table = *t.pv;
    int length = table.length[0];
    if (length > MAX_PV_MOVES) length = MAX_PV_MOVES;
    line.move = set_order_score(m, 0);
    line.score = score;
    line.depth = depth;
    line.pv_length = 0;
    for (int i = 0; i < length; ++i) line.pv[line.pv_length++] = table.moves[0][i];
    if (line.pv_length == 0 || (line.pv[0] & MOVE_CORE_MASK) != (m & MOVE_CORE_MASK)) {
        line.pv[0] = line.move;
        line.pv_length = 1;
    }
    line.ends_in_mate = false;
}

bool root_move_allowed(const SearchThread& t, Move m) {
    if (!in_move_list(root_pass.moves, root_pass.move_count, m)) return false;
    return t.index != 0 || !in_move_list(root_pass.excluded, root_pass.excluded_count, m);
}

bool root_moves_restricted(const SearchThread& t) {
    return (t.index == 0 && root_pass.excluded_count > 0) || search_limits.search_move_count > 0;
}

void root_move_started(const SearchThread& t, Move m, int number) {
    if (t.index != 0) return;
    root_progress.move = m;
    root_progress.move_number = number;
}

Move root_first_move(const SearchThread& t, Move tt_move) { return t.index == 0 && root_pass.leading_move ? root_pass.leading_move : tt_move; }

void root_move_improved(const SearchThread& t, Move m, int score, int number) {
    if (t.index != 0) return;
    root_pass.find.found = true;
    root_pass.find.beat_first = number > 1;
    take_line(root_pass.find.line, t, m, score, root_progress.depth);
}
