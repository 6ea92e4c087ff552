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

// Legal moves and move-path counts by the full rules of chess, as other
// engines count them: every promotion to all four kinds, and castling with
// only the king's path unattacked (standard boards are walked as Chess960
// boards with their rooks on the corners, so castling moves come out in the
// Chess960 form). Boards without both kings have no moves.
// Makes a standard board the Chess960 board with its rooks on the corners
// (rights whose king is not on its home square are dropped); a Chess960
// board stays as it is.
void as_chess960(Board& board);
int full_rules_moves(const Board& board, const Squares& squares, int side, Move prev, Move* list);
uint64_t full_rules_perft(const Board& board, const Squares& squares, int side, int depth, Move prev);
