#pragma once

#include "board/types.h"

// Captures-only search at the horizon; score for the side to move.
int quiesce(Board& board, Squares& squares, int side, Move prev, int alpha, int beta, int count_stats);
