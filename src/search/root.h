#pragma once

#include "board/types.h"

// The longest principal variation a search collects and reports.
constexpr int MAX_PV_MOVES = 64;
// The most root lines a search keeps exact scores for.
constexpr int MAX_MULTI_PV = 64;

// What the front end asks of a search beyond the depth limit and the clock
// (state.time_per_move, which it may change while the search runs).
struct SearchLimits {
    // The poll hook reads standard input during the search.
    int listening = 0;
    // The book may answer instead of a search.
    int use_book = 1;
    // How many root moves get an exact score and a line of their own
    // (root_lines), best first; 1 is the plain search.
    int line_count = 1;
    // When above 0, only these root moves (compared by their core bits) are
    // searched; moves of the list that are not legal are left out, and when
    // none is legal every move is searched.
    int search_move_count = 0;
    Move search_moves[MAX_MOVES];
};

// One root move's result in the last completed iteration: its score, the
// iteration depth and its principal variation (pv[0] is the move itself),
// and whether the variation ends in checkmate.
struct RootLine {
    Move move;
    int score;
    int depth;
    int pv_length;
    bool ends_in_mate;
    Move pv[MAX_PV_MOVES];
};

// Where the root stands, for progress reports while it searches: the
// iteration, the root move being searched (counted from 1) and how many
// there are.
struct RootProgress {
    int depth = 0;
    int move_number = 0;
    int move_count = 0;
    Move move = 0;
};

extern SearchLimits search_limits;
extern RootProgress root_progress;

// The lines of the last completed iteration of the last search, best first
// (search_limits.line_count of them, fewer when there are fewer root moves;
// 0 after a book move or before the first iteration completes). Written by
// root_search, read by the front end.
extern RootLine root_lines[MAX_MULTI_PV];
extern int root_line_count;

// Book move or iterative-deepening search; 0 when the side has no legal move.
Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev);

// The principal variation of a finished search: `best` (a legal move of the
// position) followed by the table's moves for the positions after it, as
// long as each is legal and no position repeats; at most `max` moves into
// out. Board and Squares are left as they were. Returns the count; when
// ends_in_mate is given, it tells whether the last move mates.
int principal_variation(Board& board, Squares& squares, int side, Move prev, Move best, Move* out, int max,
                        bool* ends_in_mate = nullptr);
