#pragma once

#include "board/types.h"

// Principal-variation alpha-beta search of one node; score for the side to move.
int alpha_beta(Board& board, Squares& squares, int side, int depth, int ply, Move prev, int alpha, int beta,
               int count_stats, int null_ok);
