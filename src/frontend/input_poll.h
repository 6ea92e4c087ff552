// Standard input, read through one buffered reader: by the command loop of
// either protocol, and while a search listens, by the search's poll hook,
// so that no byte is read twice or lost. The protocols decide what a line
// that arrives during a search means (uci.h, cecp_listening.h).
#pragma once

#include <cstdint>

// A line of up to INPUT_LINE_SIZE - 2 characters (a UCI "position" line of
// a whole game), not counting a carriage return before its newline, is
// handed out whole. A longer one is cut: its first INPUT_LINE_SIZE - 1
// characters are handed out and the rest of it is thrown away.
constexpr int INPUT_LINE_SIZE = 40960;

// The next line without its newline (and without a trailing carriage
// return) into out, which holds INPUT_LINE_SIZE bytes; `cut` tells whether
// it was cut. Blocks until a line is there. False at the end of input.
bool read_input_line(char* out, bool& cut);

// True when read_input_line would not block: a whole line is buffered, or
// standard input has something to read or has ended.
bool input_waiting();

// What a protocol's handler makes of a line that arrives during a search.
constexpr int LINE_WAITS = 0;    // kept, in order, for the command loop after the search
constexpr int LINE_HANDLED = 1;  // done with; it leaves the input

// The protocol's handler of a line that arrives during a search: returns
// LINE_WAITS or LINE_HANDLED.
using LineHandler = int (*)(char* line);

// A search starts listening; each line that arrives goes to `handler`.
// look_at_buffered: the lines already read count as arriving during the
// search; otherwise they, and everything the pipe holds, are taken as sent
// before it and wait. stop_at_end_of_input: the end of input stops the
// search. ends_on_a_line: only a line ends the search (analysis, pondering,
// "go infinite"), so it also stops when the lines waiting for the command
// loop fill the buffer and no more can be read.
//
// Lines are never dropped: once the waiting lines fill the buffer, the
// search reads no more and the rest stays in the pipe.
void begin_listening(LineHandler handler, bool look_at_buffered, bool stop_at_end_of_input, bool ends_on_a_line);

// The search's poll hook (search_report.h), called at each of its clock
// checks while search_limits.listening is set. Looks at standard input without blocking
// every few calls and hands each new line to the protocol's handler.
void poll_input_during_search();

// After a search that ended by itself but must not answer yet (an infinite
// or ponder search): blocks, handing arriving lines to the handler, until
// one of them asks for the stop or the input ends.
void listen_until_stopped();

// A handler (or the end of input) ends the search at once.
void request_stop();
// 1 when a stop was asked for since begin_listening.
int stop_was_requested();
void end_listening();
