// Move ordering: order scores, killer and counter-move tables, list sorting.
#pragma once

#include "board/types.h"
#include "eval/classic/placement.h"

constexpr int KILLER1_SCORE = 32000;
constexpr int KILLER2_SCORE = 31999;
constexpr int COUNTER_MOVE_SCORE = 31998;
constexpr int CASTLE_SCORE = 10000;
constexpr int EN_PASSANT_SCORE = 1500;
constexpr int KILLER_CLEAR_PLIES = 100;

// The killer rows (one per absolute ply) and the counter moves (by the
// previous move's from and to squares) of one search thread.
struct OrderingTables {
    uint64_t killer_moves[KEY_HISTORY_SIZE][2];
    uint64_t counter_moves[64][64];
};

// The main search thread's tables, which carry over from search to search.
extern OrderingTables main_ordering;
extern uint64_t (&killer_moves)[KEY_HISTORY_SIZE][2];
extern uint64_t (&counter_moves)[64][64];

// Negative when a sorts before b (higher order score first).
int compare_moves(const Move* a, const Move* b);

// Sorts a list highest order score first; equal scores keep their order.
void sort_moves(Move* list, int n);

inline int capture_score(int captured, int new_piece) {
    // Kinds are masked to the table; EMPTY reads as kind 0, worth nothing.
    return int16_t(uint16_t(16 * PIECE_VALUE[captured & 7] - PIECE_VALUE[new_piece & 7]));
}

// Sorts list[start, n) as sort_moves does.
void sort_moves_from(Move* list, int start, int n);

// Brings the best move of list[i, n) to position i and returns it, keeping
// the others in their order: taking moves this way one by one, or sorting
// the rest with sort_moves_from at any point, gives the order of sort_moves.
inline Move pick_best_move(Move* list, int i, int n) {
    int best = i;
    int best_score = move_order_score(list[i]);
    for (int j = i + 1; j < n; ++j) {
        int score = move_order_score(list[j]);
        if (score > best_score) {
            best = j;
            best_score = score;
        }
    }
    Move m = list[best];
    for (int j = best; j > i; --j) list[j] = list[j - 1];
    list[i] = m;
    return m;
}

// Move i of a list taken best first, i = 0, 1, ... in turn (the order of
// sort_moves): the first few are picked, since a cutoff often comes early;
// the rest is sorted once.
constexpr int PICKED_MOVES = 3;

inline Move next_best_move(Move* list, int i, int n) {
    if (i < PICKED_MOVES) return pick_best_move(list, i, n);
    if (i == PICKED_MOVES) sort_moves_from(list, i, n);
    return list[i];
}

void update_killers(OrderingTables& tables, Move m, int score, int ply);
void update_counter_move(OrderingTables& tables, Move prev, Move m);
// The same on the main thread's tables.
void update_killers(Move m, int score, int ply);
void update_counter_move(Move prev, Move m);

// Zeroes counter_moves and the first KILLER_CLEAR_PLIES rows of killer_moves
// (the main thread's tables).
void clear_ordering_tables();
