// What the search learns about moves as it goes: quiet history (by side,
// from and to), capture history (by man, arrival square and victim),
// continuation history (by the man and arrival square of the move one and
// two plies back), killers and counter moves. One set per search thread.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int HISTORY_MAX = 16384;
constexpr int MAX_PLY = 128;

// A man with its colour: 0..15, colour * 8 + kind.
inline int coloured_piece(int side, int kind) { return side * 8 + (kind & 7); }

using ContinuationTable = int16_t[16][64];

struct HistoryTables {
    int16_t quiet[2][64][64];
    int16_t capture[16][64][8];
    int16_t continuation[16][64][16][64];
    Move killers[MAX_PLY + 8][2];
    Move counters[16][64];
};

// The search's view of the move made on the way to a node: the continuation
// row it opens (nullptr for the root's parent and a null move).
struct PlyRecord {
    ContinuationTable* continuation;
    int static_eval;
    Move move;
    int piece;
};

void clear_history(HistoryTables& tables);
// The history of the main thread, which carries over from search to search;
// helpers have their own (history_for).
HistoryTables& main_history();
// Tables for helper k (1-based), made when first asked for.
HistoryTables& history_for(int thread_index);

// Moves a history value toward +-HISTORY_MAX by `bonus`, more slowly the
// nearer it is.
inline void add_history(int16_t& entry, int bonus) {
    int value = entry;
    int magnitude = bonus < 0 ? -bonus : bonus;
    value += bonus - value * magnitude / HISTORY_MAX;
    entry = int16_t(value);
}

inline int history_bonus(int depth) {
    int b = depth * depth * 16 + 32 * depth;
    return b > 1600 ? 1600 : b;
}
