// The built-in test commands "perft", "test" and "hash".
#pragma once

void run_perft_command();
void run_test_suite();
void run_hash_test();
