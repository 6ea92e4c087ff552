// The three move generators; each returns its list scored and sorted, best first.
#pragma once

#include "board/types.h"

struct OrderingTables;

int gen_legal_moves(Board& board, Squares& squares, Move* list, int side, Move prev);
int gen_captures(Board& board, Squares& squares, Move* list, int side, Move prev);
// Quiet moves scored with the main thread's killer and counter tables.
int gen_quiet_moves(Board& board, Squares& squares, Move* list, int side, Move prev, int ply);

// The capture and quiet lists scored but in generation order, for the
// search, which takes them best first with pick_best_move (search/ordering.h);
// the quiet moves scored with the given killer and counter tables.
int gen_captures_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev);
int gen_quiet_moves_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev, int ply,
                             const OrderingTables& tables);

// True when `side` has a legal move other than an en passant capture: what
// a non-empty gen_legal_moves list with previous move 0 says, found without
// building, scoring or sorting a list.
bool has_legal_move(Board& board, Squares& squares, int side);

// True when m (bits 0-29) is a move that one of the generators could produce
// for `side` in this position. Guards table moves against key collisions.
bool move_fits_position(const Board& board, const Squares& squares, Move m, int side, Move prev);
