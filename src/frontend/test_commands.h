// The built-in test commands "perft", "test", "hash" and "nnue".
#pragma once

void run_perft_command();
void run_test_suite();
void run_hash_test();

// UCI "go perft N": the move-path count of the game position to depth N,
// one line "MOVE: COUNT" per root move, then an empty line and
// "Nodes searched: TOTAL". Counts by the full rules of chess, as other
// engines count (all four promotions; castling with the rook's square free
// to be attacked), not by the engine's own moves as "perft" does.
void run_divided_perft(int depth);

// "nnue [MOVE...]": the net's score of the game position, then of the
// position after each move in turn, from a refreshed accumulator and from
// one updated move by move, on every instruction set the build and the
// processor have; finally the updated one with the moves taken back again.
// The game position is left as it was.
void run_net_check(const char* command);
