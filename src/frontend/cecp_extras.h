// CECP commands that GUIs send beyond the basic set: ping, st, undo and
// remove, hard and easy (pondering), analyze and exit, hint, edit (which
// ends pondering on the game: positions come with setboard), the
// accepted-and-ignored ones, and bench.
#pragma once

// Handles `word` (the first word of `line`) when it is one of these
// commands and returns 1; returns 0 for every other word, which the command
// table then handles.
//
// Call it before the command table for every line. It returns 0 for all the
// table's commands but two, which it looks at first: "level" (clears the
// "st" budget and returns 0, so the table's handler runs) and "time" while
// an "st" budget is in force (runs handle_time and then puts the fixed
// budget back, returns 1).
int handle_cecp_extra(const char* word, const char* line);
