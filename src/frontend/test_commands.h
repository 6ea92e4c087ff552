// The built-in test commands "perft", "test" and "hash".
#pragma once

void run_perft_command();
void run_test_suite();
void run_hash_test();

// UCI "go perft N": the move-path count of the game position to depth N,
// one line "MOVE: COUNT" per root move, then an empty line and
// "Nodes searched: TOTAL". Counts the engine's own moves (queen promotions
// only; in standard chess castling also needs the rook's square unattacked).
void run_divided_perft(int depth);
