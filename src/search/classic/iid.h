#pragma once

#include "board/types.h"

struct SearchThread;

constexpr int IID_REDUCTION = 3;

// One reduced-depth pass over the legal moves; the move to try first, or 0.
Move iid_move(SearchThread& thread, Board& board, Squares& squares, int side, int depth, int ply, Move prev,
              int alpha, int beta);
// The same on the main thread.
Move iid_move(Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha, int beta);
