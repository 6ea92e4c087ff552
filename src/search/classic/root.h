// The root of the frozen search (option Classic).
#pragma once

#include "board/types.h"

// Book move or iterative-deepening search; 0 when the side has no legal move.
Move classic_root_search(Board& board, Squares& squares, int side, int max_depth, Move prev);
