// Move-path counts under the engine's own move rules.
#pragma once

#include "board/types.h"

// Adds the number of paths of length state.max_depth - ply to state.node_count
// (32-bit, wrapping). Always returns 0.
int perft(Board& board, Squares& squares, int side, int ply, Move prev);

// The same count, 64 bits wide, for `depth` plies.
uint64_t perft_count(Board& board, Squares& squares, int side, int depth, Move prev);

// The same count again, walked with gen_legal_moves and a make and unmake of
// every move: slower, but with no pin or check tables of its own.
uint64_t perft_count_by_generator(Board& board, Squares& squares, int side, int depth, Move prev);
