// The move commands "usermove" and "go".
#pragma once

#include "board/types.h"

void handle_usermove(const char* line);
void handle_go();
// Plays m for the side to move on the game position and brings the game
// record up to date: last_move, game_ply, the side to move, irreversible_ply,
// and the key, computed afresh (a "setboard" en passant field that fits no
// double step still mixes a part into the key that no incremental update can
// take out again) and kept in key_history. A game that has filled the record
// (MAX_GAME_PLIES, more than any legal game) drops its oldest half first.
void apply_game_move(Move m);
// The new-game steps of "new" and "setboard"; the line is a whole setboard line.
void start_new_game(const char* setboard_line);
