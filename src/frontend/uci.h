// The UCI mode: when the first command of a run is "uci", the engine speaks
// UCI for the rest of the run.
#pragma once

#include "board/types.h"

// Runs the rest of the session in UCI mode: answers the "uci" line that the
// caller has already read (id, options, "uciok"), then reads and handles
// UCI commands until "quit" or the end of input. Returns 1 (the run ends).
//
// What the caller (the CECP command loop) must do: when the first command
// of the run is "uci", return uci_loop() from dispatch_command, so that
// command_loop then shuts down as on "quit". Both loops read standard input
// through the one reader of input_poll.h, which keeps the rest of what it
// has read for this mode.
int uci_loop();

// What a line that arrives while a UCI search runs means: "stop" and
// "quit" end it, "isready" is answered, "ponderhit" turns a ponder search
// into the search of the move; the rest wait (see input_poll.h).
int uci_line_during_search(char* line);

// One completed iteration of a UCI search (or, with completed false, a
// root move that failed high and is searched again): an "info" line.
void report_uci_iteration(int depth, int score, uint64_t nodes, Move best, bool completed);

// While a UCI search runs, at most once a second from its first second on:
// "info depth D currmove M currmovenumber K nodes N nps N hashfull H time T",
// where the root stands. Called at the search's clock checks; the first call
// of a search (with starting true) only sets the first second.
void report_uci_progress(bool starting);
