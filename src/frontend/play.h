// The move commands "usermove" and "go", the new-game steps, and the
// searches the engine runs while it waits for a command: pondering and
// analysis.
#pragma once

#include "board/types.h"

void handle_usermove(const char* line);
void handle_go();
// The reply the engine expects after its move `best` in the game position:
// the second move of the principal variation, or 0 when it has none.
Move expected_reply_after(Move best);
// The new-game steps of "new" and "setboard"; the line is a whole setboard line.
void start_new_game(const char* setboard_line);

// True when the engine has something to think about while no command is
// there: the analysis of the game position (after "analyze"), or, after
// "hard", the answer to the reply it expects to its last move.
bool idle_search_wanted();
// Runs that search until a command needs the command loop.
void run_idle_search();
// The game is over ("result") or out of the engine's hands ("edit"):
// nothing is pondered until the engine has moved again.
void forget_expected_reply();
// "hint": the expected reply to the engine's last move, when there is one.
void print_hint();
