// Which search answers, and the clean start of both.
#include "search/choose_search.h"

#include "board/attacks.h"
#include "eval/classic/evaluate.h"
#include "frontend/engine_state.h"
#include "search/classic/classic_level.h"
#include "search/classic/ordering.h"
#include "search/classic/root.h"
#include "search/history.h"
#include "search/net_stack.h"
#include "search/iterate.h"
#include "search/strength.h"
#include "search/tt.h"

Move search_move(Board& board, Squares& squares, int side, int max_depth, Move prev) {
    if (state.classic) return classic_root_search(board, squares, side, max_depth, prev);
    return root_search(board, squares, side, max_depth, prev);
}

// Only the frozen search compares elo with a ceiling here: from CLASSIC_LEVEL_FULL_ELO up it runs
// its normal root search without limits. The default search gets elo unchanged.
Move search_move_at_level(Board& board, Squares& squares, int side, int max_depth, Move prev, int elo) {
    if (!state.classic) return level_search(board, squares, side, max_depth, prev, elo);
    if (elo >= CLASSIC_LEVEL_FULL_ELO) return classic_root_search(board, squares, side, max_depth, prev);
    return classic_level_search(board, squares, side, max_depth, prev, classic_level_limits(elo));
}

static void forget_move_tables() {
    clear_ordering_tables();
    clear_history(main_history());
}

void reset_search_memory() {
    tt_init();
    forget_move_tables();
}

void forget_every_killer() {
    for (auto& row : killer_moves) row[0] = row[1] = 0;
}

// Any result other than TT_SET and TT_OUT_OF_RANGE leaves the move tables as they were.
int set_search_memory(int megabytes) {
    const int result = tt_set_memory(megabytes);
    if (result == TT_SET || result == TT_OUT_OF_RANGE) forget_move_tables();
    return result;
}

// The choice must be made before the search starts, since a change drops everything learned. With
// search_net_option 1 and the default search, a weakened level wants 0 and resets; the next
// full-strength search wants 1 and resets again. The frozen search ignores weakened_level, so its
// levels cause no such switch.
void choose_search_evaluation(bool weakened_level) {
    const int wanted = weakened_level && !state.classic ? 0 : search_net_option;
    if (wanted == search_uses_net) return;
    search_uses_net = wanted;
    reset_search_memory();
}

// The check test is made afresh for the side given, because evaluate takes it as an argument.
ClassicEvalTerms classic_eval_terms(Board& board, Squares& squares, int side) {
    return {placement_score(board), pawn_penalty(board, WHITE), pawn_penalty(board, BLACK),
            evaluate(board, squares, side, in_check(board, side))};
}

void seed_classic_levels(uint64_t seed) { level_random.state = seed; }
