// Syzygy endgame tables: loading them, the root's choice among its moves
// and the win/draw/loss probe of the search. Builds without the probing
// library (ORVEL_SYZYGY undefined) load nothing and change nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"

// The score of a position the tables call won, less the plies from the
// root to it; below the mate range, above any evaluation.
constexpr int TABLEBASE_WIN_SCORE = 20000;
// Room below it for the plies and the distance to zeroing at the root.
constexpr int TABLEBASE_WIN_RANGE = 1000;

// Win/draw/loss as the tables give it, for the side to move; a cursed win
// or a blessed loss is one the fifty-move rule turns into a draw.
constexpr int WDL_LOSS = 0;
constexpr int WDL_BLESSED_LOSS = 1;
constexpr int WDL_DRAW = 2;
constexpr int WDL_CURSED_WIN = 3;
constexpr int WDL_WIN = 4;
constexpr int WDL_FAILED = -1;

constexpr int TABLEBASE_MAX_PIECES = 7;

// Whether this build can probe tables at all.
bool tablebase_supported();

// Loads the tables found in the folders of path (separated by ':'; "" or
// "<empty>" unloads them). Returns the number of tables found (a
// win/draw/loss file counts as one table) and sets *largest to the most men
// of a position they hold; 0 for no table (or no support).
int tablebase_init(const char* path, int* largest);

// The most men (kings included) of a position the search and the root probe:
// SyzygyProbeLimit held to what the tables hold. 0 when none is loaded, which
// turns every probe off.
extern int tablebase_probe_pieces;
void tablebase_set_probe_limit(int limit);

// Positions the tables answered during the current search (every thread).
extern std::atomic<uint64_t> tablebase_hits;

// The search's probe, for a position whose last move (prev) was a capture or
// a pawn move and that has no castling rights (else WDL_FAILED): cheap,
// allocates nothing, safe on every search thread.
int tablebase_probe_wdl(const Board& board, int side, Move prev);

// The root's probe, on the main thread before the search starts: notes what
// the tables or the rules prove about each move of list (for
// tablebase_line_score and tablebase_proves_draw: a move into a dead
// position, or to the hundredth half-move without a capture or pawn move
// and without mate, draws). When the tables hold the position and one line
// is wanted, keeps in list only the moves that do best by them (a win that
// stays a win within the fifty-move rule before a cursed one, before a
// draw, before a loss; among wins the ones nearest to zeroing the count,
// among losses the farthest); with several lines every move stays. Notes
// the position's result for tablebase_root_score and returns the count
// kept; otherwise changes nothing and returns n. Board and Squares are left
// as they were.
int tablebase_filter_root(Board& board, Squares& squares, int side, Move prev, int halfmove_clock, int lines,
                          Move* list, int n);

// The root's score as shown: the search's when the root was not in the
// tables (or the search found a mate that agrees with them), else the
// tables' (0 for a draw, a cursed win or a blessed loss).
int tablebase_root_score(int score);

// The score shown for a root line whose first move is m: the search's when
// nothing is proven about m (or the search's mate agrees), else what the
// tables or the rules prove for m itself (0 for any draw).
int tablebase_line_score(Move m, int score);

// Whether the tables or the rules prove that root move m draws (a cursed
// win and a blessed loss included).
bool tablebase_proves_draw(Move m);
