#pragma once

#include "board/types.h"
#include "search/search_report.h"

// Where the root stands, for progress reports while it searches: the
// iteration, the root move being searched (counted from 1) and how many
// there are.
struct RootProgress {
    int depth = 0;
    int move_number = 0;
    int move_count = 0;
    Move move = 0;
};

// The longest principal variation principal_variation gives.
constexpr int MAX_PV_MOVES = 64;

extern RootProgress root_progress;

// Book move or iterative-deepening search; 0 when the side has no legal move.
Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev);

// The principal variation of a finished search: `best` (a legal move of the
// position) followed by the table's moves for the positions after it, as
// long as each is legal and no position repeats; at most `max` moves into
// out. Board and Squares are left as they were. Returns the count; when
// ends_in_mate is given, it tells whether the last move mates.
int principal_variation(Board& board, Squares& squares, int side, Move prev, Move best, Move* out, int max,
                        bool* ends_in_mate = nullptr);
