// Recognising a side to move that has no legal move, and the mated score.
#pragma once

#include "board/types.h"

int no_legal_moves(Board& board, Squares& squares, int side);

// The score of a checkmated side to move, from its own point of view:
// -(MATE_SCORE + game_ply), with game_ply counted up to 2999 so that the
// score stays inside the root window (-32000, 32000) in very long games.
int mated_score();
