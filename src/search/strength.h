// Strength levels: a weaker player on the UCI_Elo scale (Stockfish's, at
// about one minute a game) plays with a smaller search (a depth and a node
// limit) and chooses among its best few root moves with a noise that grows
// as the level falls.
#pragma once

#include <cstdint>

#include "board/random.h"
#include "board/types.h"

// The levels on offer; LEVEL_FULL_ELO is full strength, which plays
// without any limit.
constexpr int LEVEL_MIN_ELO = 750;
constexpr int LEVEL_FULL_ELO = 1800;
constexpr int SKILL_LEVEL_MAX = 20;

struct LevelLimits {
    int depth;
    uint32_t nodes;
    // How many root moves, best first, the choice looks at.
    int candidates;
    // Standard deviation of the noise added to their scores, centipawns.
    int noise;
};

// The limits of a level (held to LEVEL_MIN_ELO..LEVEL_FULL_ELO).
LevelLimits level_limits(int elo);
// "Skill Level" 0..SKILL_LEVEL_MAX on the same scale: 0 is LEVEL_MIN_ELO,
// the top is full strength.
int skill_level_elo(int skill);

// A root move with its score.
struct CandidateLine {
    Move move;
    int score;
};

// The index of the line played out of lines[0, count), sorted best first:
// the highest score after each of the first `candidates` lines is given a
// normal noise of the level's deviation. 0 when count is 1 or the noise 0.
int choose_line(const CandidateLine* lines, int count, const LevelLimits& limits, RandomState& random);

// The generator of the level's choices, seeded by the front end.
extern RandomState level_random;

// The search of a level in place of root_search: the book first (as
// root_search asks it), then iterative deepening up to the level's depth
// (and max_depth) in which the best `candidates` root moves get exact
// scores; it stops at the node limit, the clock or a stop, and plays the
// choice of choose_line among the lines of the last completed iteration.
// One thread; prints the header and a thinking line per iteration as
// root_search does; leaves the chosen line's score in last_score.
Move level_search(Board& board, Squares& squares, int side, int max_depth, Move prev, const LevelLimits& limits);
