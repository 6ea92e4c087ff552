/*
 * Single definitions of the shared engine state and boards; static storage zeroes the boards.
 */
#include "frontend/engine_state.h"

EngineState state;
Board game_board;
Squares game_squares;
