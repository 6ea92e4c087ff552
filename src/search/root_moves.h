// The default search's root as its node search sees it at ply 0: which
// moves it searches, which first, and what it learns of each. The deepening
// loop (iterate.cpp) sets up each pass; node_search asks through the hooks
// below.
#pragma once

#include "board/types.h"
#include "search/root.h"

struct SearchThread;

// What the main thread found at the root during the pass in progress: the
// move that last took the lead, its score and line.
struct RootFind {
    bool found;
    // It beat the first move of its pass (the last iteration's best).
    bool beat_first;
    RootLine line;
};

struct RootPass {
    // The root moves of the search (legal, within searchmoves).
    Move moves[MAX_MOVES];
    int move_count;
    // Moves of the lines already found in this iteration (MultiPV).
    Move excluded[MAX_MULTI_PV];
    int excluded_count;
    // The main thread's best move so far, searched first in every pass.
    Move leading_move;
    RootFind find;
};

extern RootPass root_pass;

// Whether m is in list[0, n), by its core bits.
bool in_move_list(const Move* list, int n, Move m);

// The hooks of node_search at ply 0.
bool root_move_allowed(const SearchThread& t, Move m);
bool root_moves_restricted(const SearchThread& t);
Move root_first_move(const SearchThread& t, Move tt_move);
void root_move_started(const SearchThread& t, Move m, int number);
void root_move_improved(const SearchThread& t, Move m, int score, int number);
