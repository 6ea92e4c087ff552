// Taking what a search prints (thinking lines, book messages) off standard
// output for the length of one search: dropped (bench) or translated into
// UCI "info" lines. CECP searches print as they always do.
#pragma once

#include <cstdio>

constexpr int SEARCH_OUTPUT_DISCARD = 0;
constexpr int SEARCH_OUTPUT_UCI = 1;

// From now until end_search_output, lines printed to stdout are not written
// to the real standard output but dropped or handed to
// translate_uci_search_line (see uci.h), depending on the mode.
void begin_search_output(int mode);
void end_search_output();

// The real standard output, also while a search's output is redirected.
std::FILE* protocol_output();
