// Which search answers: the default one, or the frozen one (option
// Classic). The front end asks here for a move, a level's move and a clean
// start; nothing else above the two searches knows that there are two.
#pragma once

#include <cstdint>

#include "board/types.h"

// The search of the game position: the book, then the search in use; the
// move to play (0 without a legal move).
Move search_move(Board& board, Squares& squares, int side, int max_depth, Move prev);

// A level's search in its place, at the level `elo` (below full strength).
Move search_move_at_level(Board& board, Squares& squares, int side, int max_depth, Move prev, int elo);

// Empties the transposition table (rebuilt at state.memory_mb) and what
// both searches have learned about moves (history, killers, counters).
void reset_search_memory();

// Also the frozen search's killers of every ply (reset_search_memory keeps
// those past its first hundred plies): a search from nothing, as the bench's.
void forget_every_killer();

// The "memory" command and option Hash: tt_set_memory, and what the
// searches learned is forgotten too when the table is rebuilt. Returns
// tt_set_memory's answer.
int set_search_memory(int megabytes);

// Puts the evaluation of the next search in use (the hand-written one for
// a level below full strength, else what UseNNUE says); the table, whose
// entries hold the other evaluation's scores, is emptied on a change.
void choose_search_evaluation(bool weakened_level);

// The frozen search's evaluation of a position, term by term (white's
// point of view), for the front end's report.
struct ClassicEvalTerms {
    int placement;
    int white_pawns;
    int black_pawns;
    int total;
};
ClassicEvalTerms classic_eval_terms(Board& board, Squares& squares, int side);

// Seeds the frozen search's level choices.
void seed_classic_levels(uint64_t seed);
