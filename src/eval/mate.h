// Recognising a side to move that has no legal move, and the mated score.
#pragma once

#include "board/types.h"

int no_legal_moves(Board& board, Squares& squares, int side);

// The score of a checkmated side to move, from its own point of view.
int mated_score();
