// Text in and out: FEN positions, coordinate move text, the board printout.
#pragma once

#include "board/types.h"

extern const char START_POSITION[];

// Sets up the game position from a whole "setboard ..." line and prints the
// board: Board, Squares, the side to move, the key (also in key_history at
// the current game_ply) and last_move, which is the double pawn step that
// the en passant field names when the board shows it, else 0. Returns false,
// changing nothing, when the line is not a legal position: a missing
// placement or side field, not eight ranks of eight squares, not exactly one
// king a side, a pawn on the first or last rank, or the side that is not to
// move in check.
bool setup_position(const char* line);
// The same without printing the board (tools and tests).
bool setup_position_quiet(const char* line);
// The same, quiet, for the fields of a position alone ("<placement> <side>
// <castling> <en passant> ..."), read from the first `length` characters of
// fen: the FEN of UCI's "position fen".
bool setup_position_fields(const char* fen, int length);

void print_board();

// The FEN of the game position into out (at most size - 1 characters and a
// terminating zero); returns its length. In Chess960 the castling field
// names a rook by its file when it is not the outermost on its side (X-FEN).
int position_fen(char* out, int size);

// True when text starts with two squares a1..h8 ("e2e4", "e7e8q").
bool move_text_names_squares(const char* text);
// The move word for text against the game Squares; text must name squares.
Move move_from_text(const char* text, int side);

// Writes the move's text (at most 5 characters and a terminating zero);
// Chess960 castling as the king taking its own rook in UCI, as O-O or
// O-O-O in CECP.
void move_text(Move m, char* out);
void print_move(Move m);
void print_move_text(Move m);
