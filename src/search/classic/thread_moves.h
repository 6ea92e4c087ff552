// Making and taking back moves in the frozen search, which keeps the
// thread's placement score up to date as it goes.
#pragma once

#include "board/make_move.h"
#include "eval/classic/placement.h"
#include "search/search_threads.h"

// Makes m when it is legal, keeping the thread's placement up to date.
inline bool search_make(SearchThread& thread, Board& board, Squares& squares, Move m, int side, Move prev,
                        uint64_t saved_key) {
    if (!make_if_legal(board, squares, m, side, prev, saved_key)) return false;
    thread.placement += placement_delta(m, side);
    return true;
}

// Takes back a move made by search_make (or search_make_legal); `placement`
// is the thread's placement before the move.
inline void search_unmake(SearchThread& thread, Board& board, Squares& squares, Move m, int side,
                          uint64_t saved_key, int placement) {
    unmake_move(board, squares, m, side, 1, saved_key);
    thread.placement = placement;
}

// Makes a move known to be legal (a root or legal-list move).
inline void search_make_legal(SearchThread& thread, Board& board, Squares& squares, Move m, int side, Move prev) {
    make_move(board, squares, m, side, 1, prev);
    thread.placement += placement_delta(m, side);
}
