#pragma once

#include "board/types.h"

struct SearchThread;

// Captures-only search at the horizon; score for the side to move. The
// thread's placement must be that of the board.
int quiesce(SearchThread& thread, Board& board, Squares& squares, int side, Move prev, int alpha, int beta,
            int count_stats);
// The same on the main thread, which first works out the board's placement
// and reads the clock at its first node.
int quiesce(Board& board, Squares& squares, int side, Move prev, int alpha, int beta, int count_stats);
