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
