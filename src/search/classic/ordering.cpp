// Move ordering: the killer and counter-move tables, capture scores and the
// sort that leaves every move list best first.
#include "search/classic/ordering.h"

#include "search/search_threads.h"

OrderingTables main_ordering;
uint64_t (&killer_moves)[KEY_HISTORY_SIZE][2] = main_ordering.killer_moves;
uint64_t (&counter_moves)[64][64] = main_ordering.counter_moves;
// The main search thread works on the process-wide tables.
[[maybe_unused]] static const bool main_thread_tables = (main_search_thread.ordering = &main_ordering, true);

int compare_moves(const Move* a, const Move* b) { return move_order_score(*b) - move_order_score(*a); }

// Insertion sort: lists are short and mostly small, and equal scores keep
// the order in which the generator produced them.
void sort_moves(Move* list, int n) { sort_moves_from(list, 0, n); }

void sort_moves_from(Move* list, int start, int n) {
    for (int i = start + 1; i < n; ++i) {
        Move m = list[i];
        int score = move_order_score(m);
        int j = i;
        while (j > start && move_order_score(list[j - 1]) < score) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = m;
    }
}

void update_killers(OrderingTables& tables, Move m, int score, int ply) {
    if (ply < 0 || ply >= KEY_HISTORY_SIZE) return;
    int s = int16_t(uint16_t(score));
    uint64_t w = set_order_score(m, s);
    uint64_t* row = tables.killer_moves[ply];
    if (s > move_order_score(row[0])) {
        row[0] = w;
    } else if (s > move_order_score(row[1])) {
        row[1] = w;
    }
}

void update_counter_move(OrderingTables& tables, Move prev, Move m) {
    tables.counter_moves[move_from(prev)][move_to(prev)] = m & MOVE_CORE_MASK;
}

void update_killers(Move m, int score, int ply) { update_killers(main_ordering, m, score, ply); }

void update_counter_move(Move prev, Move m) { update_counter_move(main_ordering, prev, m); }

void clear_ordering_tables() {
    for (auto& row : counter_moves) {
        for (auto& word : row) word = 0;
    }
    for (int ply = 0; ply < KILLER_CLEAR_PLIES; ++ply) {
        killer_moves[ply][0] = 0;
        killer_moves[ply][1] = 0;
    }
}
