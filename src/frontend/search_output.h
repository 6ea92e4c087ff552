// Where what a search prints goes (thinking lines, book messages): to
// standard output as the CECP front end shows it, nowhere (bench), or to
// UCI "info" lines. The search and the book ask search_output_mode()
// before they print.
#pragma once

#include <cstdio>

constexpr int SEARCH_OUTPUT_PRINT = 0;
constexpr int SEARCH_OUTPUT_DISCARD = 1;
constexpr int SEARCH_OUTPUT_UCI = 2;

// From now until end_search_output, a search's output is dropped or handed
// to the UCI reporter (see uci.h), depending on the mode.
void begin_search_output(int mode);
void end_search_output();
int search_output_mode();

// Standard output, where protocol replies go.
std::FILE* protocol_output();
