// What the search learns about moves as it goes: quiet history (by side,
// from and to), capture history (by man, arrival square and victim),
// continuation history (by the man and arrival square of the move one and
// two plies back), killers and counter moves. One set per search thread.
#pragma once

#include <cstdint>

#include "board/see.h"
#include "board/types.h"
#include "search/search_params.h"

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
    int b = depth * depth * HISTORY_BONUS_SQUARE + HISTORY_BONUS_LINEAR * depth;
    return b > HISTORY_BONUS_MAX ? HISTORY_BONUS_MAX : b;
}

// The quiet history of move m of `side` at the node whose ply record is
// `here`: its own entry and those of the continuation rows opened one and
// two plies back (here[-1], here[-2]).
inline int quiet_history_score(const HistoryTables& h, const PlyRecord* here, int side, Move m) {
    const int piece = coloured_piece(side, move_piece(m));
    const int to = move_to(m);
    int score = h.quiet[side][move_from(m)][to];
    if (const ContinuationTable* one = here[-1].continuation) score += (*one)[piece][to];
    if (const ContinuationTable* two = here[-2].continuation) score += (*two)[piece][to];
    return score;
}

// The same entries learn `bonus` (negative for a move that did not cut off).
inline void update_quiet_history(HistoryTables& h, const PlyRecord* here, int side, Move m, int bonus) {
    add_history(h.quiet[side][move_from(m)][move_to(m)], bonus);
    const int piece = coloured_piece(side, move_piece(m));
    const int to = move_to(m);
    if (ContinuationTable* one = here[-1].continuation) add_history((*one)[piece][to], bonus);
    if (ContinuationTable* two = here[-2].continuation) add_history((*two)[piece][to], bonus);
}

inline void update_capture_history(HistoryTables& h, int side, Move m, int bonus) {
    add_history(h.capture[coloured_piece(side, move_piece(m))][move_to(m)][move_captured(m) & 7], bonus);
}

// The order of a capture: its victim first, its history breaking ties.
inline int capture_order(const HistoryTables& h, int side, Move m) {
    return SEE_VALUE[move_captured(m) & 15] * CAPTURE_VICTIM_WEIGHT +
           h.capture[coloured_piece(side, move_piece(m))][move_to(m)][move_captured(m) & 7] / CAPTURE_HISTORY_DIVISOR;
}

// A cutoff by `best` at depth `depth` of the node whose ply record is
// `here` (killers: its killer row): a quiet best move gains its histories
// and becomes the first killer and the counter move to the move before it,
// a capture gains its capture history; the moves tried before it lose
// theirs.
inline void learn_from_cutoff(HistoryTables& h, const PlyRecord* here, Move* killers, int side, Move best, int depth,
                              const Move* quiets, int quiet_count, const Move* captures, int capture_count) {
    const int bonus = history_bonus(depth);
    if (move_captured(best) == EMPTY && move_new_piece(best) == move_piece(best)) {
        update_quiet_history(h, here, side, best, bonus);
        for (int i = 0; i < quiet_count; ++i) update_quiet_history(h, here, side, quiets[i], -bonus);
        if (killers[0] != best) {
            killers[1] = killers[0];
            killers[0] = best;
        }
        if (const PlyRecord& before = here[-1]; before.move) h.counters[before.piece][move_to(before.move)] = best;
    } else if (move_captured(best) != EMPTY) {
        update_capture_history(h, side, best, bonus);
    }
    for (int i = 0; i < capture_count; ++i) update_capture_history(h, side, captures[i], -bonus);
}
