// Reading standard input while a search runs (UCI mode only).
#pragma once

// Called by alpha_beta at every node when state.uci_mode is set. Looks at
// standard input without blocking every few thousand calls; "stop" (or
// "quit") sets state.stop_search, "isready" is answered at once.
void poll_input_during_search();
