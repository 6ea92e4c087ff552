// The process-wide engine state: the game position and record, the search
// counters and the clock fields. The front end owns it; the search reads and
// writes the fields it names.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "board/types.h"

// The 32-bit build drops the fraction where the 64-bit build rounds to the
// nearest integer (thinking-line time, "test" seconds, table size exponent).
#if defined(__i386__)
constexpr bool DROP_FRACTIONS = true;
#else
constexpr bool DROP_FRACTIONS = false;
#endif

inline long to_whole_number(double value) {
    return DROP_FRACTIONS ? long(value) : std::lround(value);
}

constexpr int LINE_SIZE = 256;
constexpr int DEFAULT_MAX_DEPTH = 96;
constexpr int DEFAULT_MEMORY_MB = 64;
// The largest table one may ask for ("memory", the Hash option): 32 TiB in
// a 64-bit build, where the machine's memory is the real bound; 2047 MB in
// the 32-bit build.
constexpr int MAX_MEMORY_MB = sizeof(void*) >= 8 ? 33554432 : 2047;
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 10;

struct EngineState {
    int xboard_mode = 0;
    int force_mode = 0;
    int side_to_move = WHITE;
    int game_ply = 0;
    // The ply of the game's newest position after a capture, a pawn move or
    // a loss of castling rights: no earlier position can occur again, so
    // the repetition test looks no further back. Every set-up resets it.
    int irreversible_ply = 0;
    // Plies since the last capture or pawn move (a set-up takes the FEN's
    // halfmove field): what the endgame tables weigh against the fifty-move
    // rule.
    int halfmove_clock = 0;
    Move last_move = 0;
    int max_depth = DEFAULT_MAX_DEPTH;
    int memory_mb = DEFAULT_MEMORY_MB;
    int last_score = 0;
    // 64 bits: a long analysis never wraps it (perft keeps its count to 32).
    uint64_t node_count = 0;
    double elapsed_time = 0;
    int stop_search = 0;
    int32_t search_start_ticks = 0;

    // Clocks.
    double time_per_move = 0;
    double engine_clock = 0;
    int moves_per_period = 0;
    int base_minutes = 0;
    int base_seconds = 0;
    int period_moves = 0;
    // Set by a "level" whose moves field is 0 (the whole game on one clock,
    // never refilled) and before any "level": every "time" then shares the
    // clock as if 40 moves were left.
    int sudden_death = 1;
    // Set by the first "time" after "new" or "setboard": a "level" from then
    // on is one received during a game.
    int game_clock_started = 0;

    // Set when a "usermove" has started a search; cleared by "new",
    // "setboard" and "force".
    int search_started = 0;

    // En passant square of the last "setboard" (64 for none), kept only to
    // judge the legality of the first move after it.
    int setboard_en_passant = 64;

    std::FILE* book_file = nullptr;

    // Set for the rest of the run when the first command is "uci"; the
    // search then polls standard input for "stop" and "isready".
    int uci_mode = 0;

    // Set once the command loop has handled a line with a command word: only
    // the first command of a run may switch to UCI.
    int commands_seen = 0;

    // UCI option OwnBook: 0 makes the searches of UCI mode skip the book.
    int own_book = 1;

    // Seconds per move from "st" (0 for none); used instead of the
    // level/time budget until the next "level".
    double fixed_move_time = 0;

    // Seconds added to the clock after each move, from "level".
    double increment_seconds = 0;

    // "hard": think on the opponent's time; "easy" clears it.
    int ponder_on = 0;
    // Between "analyze" and "exit": the game position is searched without
    // end and no move is played.
    int analyzing = 0;

    // Search threads from "cores" or the UCI option Threads; read at the
    // start of each search.
    int search_threads = 1;

    // Strength levels (options UCI_LimitStrength, UCI_Elo, Skill Level):
    // the level plays when limit_strength is set, or when skill_level is
    // below its top; see playing_level in options.h. uci_elo is 0 until
    // set: the top of the scale, full strength.
    int limit_strength = 0;
    int uci_elo = 0;
    int skill_level = 20;

    // Root lines shown, best first, by UCI searches and CECP analysis (the
    // option MultiPV of both protocols, 1 to MAX_MULTI_PV).
    int multi_pv = 1;

    // Chess960 (UCI option UCI_Chess960, CECP "variant fischerandom"):
    // positions set up from now on castle by the rules of Chess960, and
    // castling is written king takes own rook (UCI) or O-O / O-O-O (CECP).
    int chess960 = 0;

    // The move number and side to move of the set-up (for "d"; the FEN's
    // halfmove field is halfmove_clock above).
    int start_fullmove = 1;
    int start_side = WHITE;

    // Option Classic: the frozen search and evaluation instead of the
    // default ones.
    int classic = 0;

    // The budget above when the front end worked it out from a clock (UCI
    // wtime/btime, CECP "time"), and that clock in seconds; the default
    // search then plans its time around it (search/time_manager.h). 0 when
    // the budget is fixed (movetime, st) or open.
    double clock_budget = 0;
    double clock_left = 0;

    // Milliseconds taken off every time budget for what the GUI and the
    // network lose between the engine's move and the clock (option Move
    // Overhead of both protocols).
    int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;

    // UCI option UCI_ShowWDL: "wdl W D L" after the score of info lines.
    int show_wdl = 0;

    // Last, so that a short game touches only the first pages of it.
    uint64_t key_history[KEY_HISTORY_SIZE] = {};
};

extern EngineState state;

// key_history is written only inside its bounds: plies past its end are not
// recorded (the search never goes that deep, see alpha_beta, and a game that
// outgrows MAX_GAME_PLIES drops its oldest plies, see apply_game_move).
inline void record_key(int ply, uint64_t key) {
    if (ply >= 0 && ply < KEY_HISTORY_SIZE) state.key_history[ply] = key;
}

// The game position: one Board and one Squares array, all zero until the
// first "new" or "setboard".
extern Board game_board;
extern Squares game_squares;
