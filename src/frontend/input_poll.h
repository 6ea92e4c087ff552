// Reading standard input while a search runs (UCI mode only).
#pragma once

#include <cstdint>

// Called by alpha_beta at every node when state.uci_mode is set. Looks at
// standard input without blocking every few thousand calls; "stop" (or
// "quit") sets state.stop_search, "isready" is answered at once.
void poll_input_during_search();

// In UCI mode standard input is read only through the buffered reader
// below, both by the command loop and during a search, so that no byte is
// read twice or lost. Commands other than "stop" and "isready" that arrive
// during a search stay in the buffer and are read after it.

// Size of the longest line read_input_line hands out (a UCI "position"
// line of a whole game fits); longer lines are dropped.
constexpr int INPUT_LINE_SIZE = 16384;

// The next line without its newline (and without a trailing carriage
// return) into out, which holds INPUT_LINE_SIZE bytes. Returns false at
// the end of input. A dropped over-long line comes back as an empty line.
bool read_input_line(char* out);

// A UCI search starts: no stop requested yet, the node limit (0 for none)
// and whether it is an infinite search, which only "stop" or "quit" (or the
// end of input) ends. Lines already buffered are looked at at once.
void begin_search_polling(uint32_t node_limit, int infinite);
// After an infinite search that ended by itself: waits for "stop" or
// "quit", answering "isready" meanwhile.
void wait_for_stop();
// 1 when "stop" or "quit" arrived during the search.
int stop_was_requested();
void end_search_polling();
