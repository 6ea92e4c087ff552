// Start-up, the command loop and shut-down.
#pragma once

void start_up();
// Handles one input line (without its newline or with it). Returns 1 when
// the run should end ("quit", or after "perft" and "test"), else 0. Never
// exits the process itself.
int dispatch_command(const char* line);
// Reads and handles commands until "quit" or end of input, then shuts down.
[[noreturn]] void command_loop();
// Releases the table, closes the book and ends the process with status 0.
[[noreturn]] void shut_down();
