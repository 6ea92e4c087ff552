#pragma once

#include "board/types.h"

struct SearchThread;

// Principal-variation alpha-beta search of one node; score for the side to
// move. The thread's placement must be that of the board.
int alpha_beta(SearchThread& thread, Board& board, Squares& squares, int side, int depth, int ply, Move prev,
               int alpha, int beta, int count_stats, int null_ok);
// The same on the main thread, which first works out the board's placement
// and reads the clock at its first node.
int alpha_beta(Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha, int beta,
               int count_stats, int null_ok);
