// The commands "d" and "eval" of both protocols: the game position and its
// static evaluation in lines for a person or a script, each line led by
// "info string " in UCI and by "# " in CECP, so that no GUI takes them for
// anything else.
#pragma once

// The board (rank 8 first), the FEN, the side to move and the position key.
void print_position_report();
// The parts of the static evaluation and their sum, white's point of view.
void print_eval_report();
