// Strength levels of the frozen search (option Classic): a weaker player on
// the UCI_Elo scale (Stockfish's) plays with a smaller search (a depth and a
// node limit) and chooses among its best few root moves with a noise that
// grows as the level falls. Its scale ends at the frozen search's own full
// strength; a level above it plays at that strength.
#pragma once

#include <cstdint>

#include "board/random.h"
#include "board/types.h"

// The frozen search's scale; CLASSIC_LEVEL_FULL_ELO and above play without
// any limit.
constexpr int CLASSIC_LEVEL_MIN_ELO = 750;
constexpr int CLASSIC_LEVEL_FULL_ELO = 1800;

struct ClassicLevelLimits {
    int depth;
    uint32_t nodes;
    // How many root moves, best first, the choice looks at.
    int candidates;
    // Standard deviation of the noise added to their scores, centipawns.
    int noise;
};

// The limits of a level (held to CLASSIC_LEVEL_MIN_ELO..CLASSIC_LEVEL_FULL_ELO).
ClassicLevelLimits classic_level_limits(int elo);

// A root move with its score.
struct ClassicCandidate {
    Move move;
    int score;
};

// The index of the line played out of lines[0, count), sorted best first:
// the highest score after each of the first `candidates` lines is given a
// normal noise of the level's deviation. 0 when count is 1 or the noise 0.
int classic_choose_line(const ClassicCandidate* lines, int count, const ClassicLevelLimits& limits, RandomState& random);

// The generator of the level's choices, seeded by the front end.
extern RandomState level_random;

// The search of a level in place of root_search: the book first (as
// root_search asks it), then iterative deepening up to the level's depth
// (and max_depth) in which the best `candidates` root moves get exact
// scores; it stops at the node limit, the clock or a stop, and plays the
// choice of classic_choose_line among the lines of the last completed iteration.
// One thread; prints the header and a thinking line per iteration as
// root_search does; leaves the chosen line's score in last_score.
Move classic_level_search(Board& board, Squares& squares, int side, int max_depth, Move prev, const ClassicLevelLimits& limits);
