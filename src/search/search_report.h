// The search's side of the front end: what it is asked beyond the depth
// limit and the clock, and the hooks through which it tells what it finds
// and listens while it runs. The front end fills the hooks in
// (frontend/search_hooks.cpp) and decides there where the output goes, so
// that nothing below it knows of protocols, output modes or standard input.
// None of the hooks is on the hot path: the poll runs at the clock checks,
// the others once a search or once a root move at most.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "book/book.h"

// The longest principal variation a search collects and reports.
constexpr int MAX_PV_MOVES = 64;
// The most root lines a search keeps exact scores for (MultiPV).
constexpr int MAX_MULTI_PV = 64;

// What the front end asks of a search beyond the depth limit and the clock
// (state.time_per_move, which it may change while the search runs).
struct SearchLimits {
    // The poll hook reads standard input during the search.
    int listening = 0;
    // The book may answer instead of a search.
    int use_book = 1;
    // How many root moves get an exact score and a line of their own
    // (root_lines in root.h), best first; 1 is the plain search.
    int line_count = 1;
    // When above 0, only these root moves (compared by their core bits) are
    // searched; when none of them is legal, every move is.
    int search_move_count = 0;
    Move search_moves[MAX_MOVES];
    // When above 0, the search ends after this many nodes, counted over
    // every search thread.
    uint64_t node_limit = 0;
    // When above 0, the search ends once an iteration has proved a mate in
    // at most this many moves (mate_in_moves in root.h).
    int mate_moves = 0;
};

extern SearchLimits search_limits;

struct SearchReport {
    // What the book had for the root position, before any search.
    void (*book_probed)(const BookProbe& probe);
    // Iterative deepening starts (the book, when asked, gave no move).
    void (*iterations_begin)();
    // A thinking line: one per completed iteration, and (completed false)
    // one per root move that fails high and is searched again.
    void (*iteration)(int iteration, int score, uint64_t nodes, Move best, bool completed);
    // Iterative deepening has ended and made its last report.
    void (*search_ends)();
    // Called at the clock checks while search_limits.listening is set: looks
    // at the input.
    void (*poll_input)();
};

extern const SearchReport search_report;
