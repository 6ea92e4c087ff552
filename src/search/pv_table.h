// The principal variation table of a search thread: the best line found so
// far from each node of the current path, filled as moves raise alpha.
#pragma once

#include "board/types.h"
#include "search/search_report.h"

// Row r holds the line from the node r plies below the root, length[r]
// moves long; a move that raises alpha at a node r plies down becomes the
// head of row r with row r + 1 behind it.
struct PvTable {
    int length[MAX_PV_MOVES];
    Move moves[MAX_PV_MOVES][MAX_PV_MOVES];
};

// Row `row` from the transposition table, when a node of an open window
// takes its score from the table: the table's moves from the position, as
// long as each fits and is legal and no position of the line repeats, at
// most `moves` of them. Board and Squares are left as they were.
void pv_from_table(PvTable& table, int row, Board& board, Squares& squares, int side, Move prev, int moves);
