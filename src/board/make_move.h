// Playing a move on the Board and Squares in place and taking it back.
#pragma once

#include "board/types.h"

void make_move(Board& board, Squares& squares, Move m, int side, int update, Move prev);
void unmake_move(Board& board, Squares& squares, Move m, int side, int update, uint64_t saved_key);
void clear_short_castle(Board& board, int colour);
void clear_long_castle(Board& board, int colour);
