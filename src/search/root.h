#pragma once

#include "board/types.h"
#include "search/search_report.h"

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

extern RootProgress root_progress;

// The lines of the last completed iteration of the last search, best first
// (search_limits.line_count of them, fewer when there are fewer root moves;
// 0 after a book move or before the first iteration completes). Written by
// the root search, read by the front end.
extern RootLine root_lines[MAX_MULTI_PV];
extern int root_line_count;

// The steps every root search starts with: a new search record, the root's
// key in the game record, the root moves it considers (the legal ones in
// generation order, cut to search_limits.search_moves when any of them is
// in it) and the book.
// Returns the number of moves in `list`; `book_move` is the book's legal
// move for the position, to be played at once, or 0.
int begin_root_search(Board& board, Squares& squares, int side, Move prev, Move* list, Move& book_move);

// A new search's record: its clock starts, and the node counts (of every
// thread), the elapsed time and the progress record are cleared. A root
// search starts with it; a front end that reads input before asking for a
// move calls it first, so that what a line read meanwhile measures or reports
// belongs to the new search.
void start_search_record();

// Checks a line move by move (a move that does not fit ends it) and, when it
// stops short of its depth at a position that is neither mate nor seen
// before, goes on with the table's moves up to the depth; notes whether it
// ends in checkmate. Board and Squares are left as they were.
void complete_line(Board& board, Squares& squares, int side, Move prev, RootLine& line);

// The moves to the mate that a score in the mate range stands for: 0
// outside the range, negative when the side to move is mated. The engine's
// default search counts them from the root; the frozen one's mate scores carry
// no distance: a line of `plies` moves that ends in the mate gives it, else
// the depth searched is the least it can be.
int mate_in_moves(int score, int depth, int plies, bool ends_in_mate);

// The principal variation of a finished search: `best` (a legal move of the
// position) followed by the table's moves for the positions after it, as
// long as each is legal and no position repeats; at most `max` moves into
// out. Board and Squares are left as they were. Returns the count; when
// ends_in_mate is given, it tells whether the last move mates.
int principal_variation(Board& board, Squares& squares, int side, Move prev, Move best, Move* out, int max,
                        bool* ends_in_mate = nullptr);
