// Where what a search prints goes (thinking lines, book messages): to
// standard output as the CECP front end shows it, nowhere (bench), to UCI
// "info" lines, or as CECP analysis lines with the whole principal
// variation. The search's report hooks (search_hooks.cpp) ask
// search_output_mode() before they print.
#pragma once

#include <cstddef>
#include <cstdio>

#include "board/types.h"
#include "book/book.h"

constexpr int SEARCH_OUTPUT_PRINT = 0;
constexpr int SEARCH_OUTPUT_DISCARD = 1;
constexpr int SEARCH_OUTPUT_UCI = 2;
constexpr int SEARCH_OUTPUT_ANALYSIS = 3;

// From now until end_search_output, a search's output is dropped or handed
// to the UCI reporter (see uci.h), depending on the mode.
void begin_search_output(int mode);
void end_search_output();
int search_output_mode();

// One CECP thinking line of the search of the game position (or, with
// completed false, a root move that failed high and is searched again), in
// the form of the output mode: print or analysis.
void report_iteration(int iteration, int score, uint64_t nodes, Move best, bool completed);

// What the book found, in the print mode: "# no book.bin found",
// "# No Scuh Book-KEY: <key>" or "# Bookmove:move <move>".
void report_book_probe(const BookProbe& probe);
// The book's move for the game position (bits 0-29), or 0, telling what it
// found as the search does.
Move probe_book(int side, Move prev);

struct RootLine;

// The moves of a root line's principal variation, separated by blanks.
void line_text(const RootLine& line, char* out, size_t size);

// How many of the search's root lines the thinking lines show: MultiPV of
// them in UCI and in CECP analysis, else 1.
int lines_shown();

// Standard output, where protocol replies go.
std::FILE* protocol_output();
