// The root of the default search: the book, then iterative deepening with
// aspiration windows, on every search thread.
#pragma once

#include "board/types.h"

// The move to play (0 without a legal move).
Move root_search(Board& board, Squares& squares, int side, int max_depth, Move prev);
