// Judging an opponent's move text under the full rules of chess.
#pragma once

#include "board/types.h"

// The move that text names when it is legal for `side` in the game position
// (under-promotions and castling by the rules included), else 0.
Move legal_move_from_text(const char* text, int side);
