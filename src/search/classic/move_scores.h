// The move lists of the frozen search: the generators' lists with its
// order scores.
#pragma once

#include "board/types.h"
#include "search/classic/ordering.h"

// The generators' lists scored for this search: a capture by capture_score,
// en passant and castling by their fixed scores, a quiet move by the killer
// and counter tables (quiet lists) or by what it gains in placement (the
// legal list and the quiet moves outside the tables).
int classic_legal_moves(Board& board, Squares& squares, Move* list, int side, Move prev);
// Scores and sorts a list of legal moves (the root's) as classic_legal_moves does.
void order_root_moves(Move* list, int n, int side);
// The capture and quiet lists scored but in generation order, for the
// search, which takes them best first with next_best_move; the quiet moves
// scored with the given killer and counter tables (ply -1: no killers).
int gen_captures_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev);
int gen_quiet_moves_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev, int ply,
                             const OrderingTables& tables);
// The order scores the quiet list of a search without killer or counter
// tables gets (the default search's quiet moves carry them; see
// move_picker.h).
void score_quiet_moves_by_placement(Move* list, int n, int side);
