// A small seeded random generator (splitmix64) for the choices that are
// meant to vary from game to game: the book's weighted draw and the move
// choice of a strength level. Never used by a full-strength search.
#pragma once

#include <cstdint>

struct RandomState {
    uint64_t state;
};

inline uint64_t next_random(RandomState& random) {
    uint64_t z = (random.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A number in [0, bound) for bound >= 1; the bias of the modulo is below
// 2^-32 for the bounds used here (at most 2^32).
inline uint64_t random_below(RandomState& random, uint64_t bound) { return next_random(random) % bound; }

// A number in [0, 1).
inline double random_unit(RandomState& random) { return double(next_random(random) >> 11) * 0x1.0p-53; }
