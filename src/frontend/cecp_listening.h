// What a CECP line means when it arrives while the engine thinks: on its
// own move, while pondering on the opponent's time, or in analysis mode.
#pragma once

constexpr int THINKING_ON_MOVE = 0;
constexpr int THINKING_PONDER = 1;
constexpr int THINKING_ANALYSIS = 2;

struct CecpThinking {
    int kind = THINKING_ON_MOVE;
    // The search was ended by a command that makes its move stale: it is
    // neither played nor printed.
    int abandoned = 0;
    // The search has ended by itself and waits for a line (analysis, ponder).
    int finished = 0;
    // Pondering: the expected reply's text, and whether the opponent played it.
    char ponder_move[8] = "";
    int ponder_hit = 0;
    // The budget of the engine's next move while the ponder search runs
    // without a clock; "time" works on it.
    double move_budget = 0;
};

extern CecpThinking thinking;

// The command loop's dispatcher (commands.cpp fills it in), through which a
// ponder search runs "time", "otim", "level" and "ping" at once.
extern int (*const run_cecp_command)(const char* line);

// Handles the line at once (LINE_HANDLED) or leaves it for the command loop
// (LINE_WAITS), stopping the search when it has to:
// - on move: "?" stops and the best move so far is played; "force", "new",
//   "setboard", "quit", "result", "undo" and "remove" stop it and abandon
//   its move; the rest wait;
// - pondering: "time", "otim", "level", "ping" and "hint" are handled,
//   "usermove" with the expected reply turns the search into the search of
//   the move, anything else stops and abandons it;
// - analysis: "." is answered with a stat01 line, anything else stops the
//   search (the command loop starts it again after the line);
// - pondering and analysis: "memory" with the table's size and "cores"
//   with the thread count in force change nothing and are handled.
int cecp_line_during_search(char* line);
