// The three move generators. Each fills `list` (MAX_MOVES words) in the
// order the men are met, en passant after the other captures and castling
// last, with an order score of 0: each search scores them its own way.
#pragma once

#include "board/types.h"

// Every legal move.
int gen_legal_moves(Board& board, Squares& squares, Move* list, int side, Move prev);
// The pseudo-legal captures (en passant included) and the pseudo-legal
// quiet moves (pushes onto the last rank and castling included); the
// caller makes them and tests that its king is safe.
int gen_captures(Board& board, Squares& squares, Move* list, int side, Move prev);
int gen_quiet_moves(Board& board, Squares& squares, Move* list, int side, Move prev);

// True when `side` has a legal move other than an en passant capture: what
// a non-empty gen_legal_moves list with previous move 0 says, found without
// building, scoring or sorting a list.
bool has_legal_move(Board& board, Squares& squares, int side);

// True when `side`, to move after prev, has no legal move at all, en passant
// captures included (a mate or a stalemate).
bool no_legal_move(Board& board, Squares& squares, int side, Move prev);

// True when m (bits 0-29) is a move that one of the generators could produce
// for `side` in this position. Guards table moves against key collisions.
bool move_fits_position(const Board& board, const Squares& squares, Move m, int side, Move prev);
