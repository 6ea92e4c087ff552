// The game as played: each move made on the game position, and the record
// of the game from its start that "undo" and "remove" replay.
#pragma once

#include "board/types.h"

// Plays m for the side to move on the game position and brings the game
// record up to date: last_move, game_ply, the side to move, irreversible_ply,
// and the key, computed afresh (a "setboard" en passant field that fits no
// double step still mixes a part into the key that no incremental update can
// take out again) and kept in key_history. A game that has filled the record
// (MAX_GAME_PLIES, more than any legal game) drops its oldest half first.
void apply_game_move(Move m);

// The game record that "undo" and "remove" replay: the position line of the
// game's start ("new" passes START_POSITION, "setboard" its whole line),
// given once the position is set up, and every move made on the game board
// afterwards, by either side, as given to make_move.
void note_game_start(const char* setboard_line);
void note_game_move(Move m);

// Takes back the last `plies` plies by setting the game position up again
// from the start of the record and replaying the rest. False when the
// record is incomplete, disagrees with the game or holds fewer moves
// (nothing changes then), or when its start line does not set up.
bool take_back_plies(int plies);
