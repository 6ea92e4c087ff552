// Start-up, the command loop and shut-down.
#pragma once

void start_up();
// Reads and handles commands until "quit" or end of input.
void command_loop();
// Releases the table, closes the book and ends the process with status 0.
[[noreturn]] void shut_down();
