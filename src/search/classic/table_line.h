// The frozen search's line where a table cutoff ends it.
#pragma once

#include "board/types.h"
#include "search/pv_table.h"

// Row `row` from the transposition table, when a node of an open window
// takes its score from the table: the table's moves from the position, as
// long as each fits and is legal and no position of the line repeats, at
// most `moves` of them. Board and Squares are left as they were.
void pv_from_table(PvTable& table, int row, Board& board, Squares& squares, int side, Move prev, int moves);
