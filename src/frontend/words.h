// Blank-delimited words of a command line.
#pragma once

#include <cstring>

// Blanks separate the words of a line; other bytes, NUL aside, belong to them.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

inline bool same_word(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
