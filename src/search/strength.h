// Strength levels on the UCI_Elo scale (Stockfish's): a level plays the
// default search with a node budget that grows with the level, looks at
// its best few root lines and picks one by how much it gives away (the
// worse, the less likely; a softer rule the lower the level, and never a
// line that gives away more than the level's cap), then takes a share of its
// time that looks like thought. The randomness of a game is fixed when it
// begins: the choices follow from the seed, the game's number since the
// seed and the position, so a game replayed with the same seed is the same
// game. Under Classic the frozen search's levels play (classic_level.h).
#pragma once

#include <cstdint>

#include "board/types.h"

// The scale on offer. FULL_STRENGTH_ELO is full strength, measured against
// Stockfish at 40 moves in 10 seconds (scripts/calibrate.mjs): the top of
// UCI_Elo, the Elo the page writes for it, and the end of the level table.
constexpr int LEVEL_MIN_ELO = 800;
constexpr int FULL_STRENGTH_ELO = 2400;
constexpr int SKILL_LEVEL_MAX = 20;
// The levels up to this one stand on the hand-written evaluation (the
// table's rows up to it were measured on it, and a new net leaves them
// where they are); those above it, like full strength, on the net.
constexpr int LEVEL_HAND_EVALUATION_TOP = 2200;
inline bool level_on_hand_evaluation(int elo) { return elo > 0 && elo <= LEVEL_HAND_EVALUATION_TOP; }

// What a level does, drawn from the level table.
struct LevelPlan {
    // Nodes of the search of one move.
    uint64_t nodes;
    // Root lines searched exactly and looked at, best first.
    int lines;
    // Centipawns of loss that make a line e times less likely than the best.
    int temperature;
    // The largest loss, centipawns, of a line that may be chosen.
    int loss_cap;
    // The share of the move's time budget it takes on a move of average
    // difficulty.
    double time_share;
};

// The plan of a level (held to LEVEL_MIN_ELO..FULL_STRENGTH_ELO).
LevelPlan level_plan(int elo);

// "Skill Level" 0..SKILL_LEVEL_MAX on the same scale: 0 is LEVEL_MIN_ELO,
// the top is full strength.
int skill_level_elo(int skill);

// The index of the line played among `count` root lines sorted best first
// (scores for the side to move): the lines within the cap of the best weigh
// exp(-loss / temperature); `unit` in [0, 1) picks one by weight. 0 when
// no other line may be chosen.
int choose_level_line(const int* scores, int count, int temperature, int loss_cap, double unit);

// The seed of the level's games (option LevelSeed; 0 takes the one drawn
// at start-up, seed_level_games); setting it starts the count of games
// again.
void set_level_seed(uint64_t seed);
void seed_level_games(uint64_t start_up_seed);
// A new game begins ("ucinewgame", "new", "setboard").
void begin_level_game();

// The factor of the level's temperature for the game under way (drawn once
// a game, from the seed, the game's number and its start position key),
// and the random number of the move about to be chosen in the position
// `key` at game ply `ply`.
double level_game_form(uint64_t start_key);
uint64_t level_move_random(uint64_t start_key, int ply, uint64_t key);

// A level's search of the game position in place of root_search, at the
// level `elo` (below FULL_STRENGTH_ELO): the book, the level's search and
// choice, the time it takes. Prints as root_search does, the line played
// last; leaves its score in last_score.
Move level_search(Board& board, Squares& squares, int side, int max_depth, Move prev, int elo);
