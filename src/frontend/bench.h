// "bench": fixed-depth searches of a fixed set of positions. The total node
// count is a signature of the search: the same on every run and in both
// builds, so a change of it shows that the search behaves differently.
#pragma once

// Prints one line per position and then "Nodes: N" and "NPS: N"; with
// summary_line, also a last line "N nodes N nps" as testing frameworks
// read it. Searches with one thread whatever "cores" or Threads say, and
// uses a table of its own fixed size, cleared before each position together
// with the ordering tables; afterwards the game in progress is restored and
// the table rebuilt, empty, at the size set before.
void run_bench(bool summary_line = false);

// The bench positions as FEN text.
extern const char* const BENCH_POSITIONS[];
extern const int BENCH_POSITION_COUNT;
// Depth of every bench search of the default search, and of the frozen one.
extern const int BENCH_DEPTH;
extern const int CLASSIC_BENCH_DEPTH;
