// Shared set-up for the search tests: attack tables, an empty table and a
// clean search state, and a few small helpers. These tests pin the frozen
// search (option Classic) down to its numbers; the default search is
// tested through the executables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/types.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "search/choose_search.h"
#include "search/classic/ordering.h"
#include "search/tt.h"
#include "test_support.h"

namespace search_test {

inline void reset_search_state() {
    state.game_ply = 0;
    state.last_move = 0;
    state.node_count = 0;
    state.stop_search = 0;
    state.time_per_move = 1000000.0;
    state.search_start_ticks = millisecond_clock();
    state.elapsed_time = 0;
    state.uci_mode = 0;
    state.search_threads = 1;
    state.memory_mb = DEFAULT_MEMORY_MB;
    state.classic = 1;
    std::memset(state.key_history, 0, sizeof state.key_history);
}

class SearchFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_attack_tables();
        init_leaper_tables();
    }
    void SetUp() override {
        reset_search_state();
        std::memset(killer_moves, 0, sizeof killer_moves);
        reset_search_memory();
    }
    void TearDown() override {
        state.stop_search = 0;
        state.time_per_move = 1000000.0;
        state.classic = 0;
    }

    // Sets up the game position from a FEN text (without "setboard").
    void setup(const std::string& fen) {
        std::string line = "setboard " + fen;
        ASSERT_TRUE(setup_position_quiet(line.c_str())) << fen;
    }

    // The same for a board that "setboard" refuses (here: both kings in
    // check), which the search must still handle.
    void setup_any(const std::string& fen) { set_any_board(fen); }
};

inline Move quiet_move(int from, int to, int piece) { return pack_move(from, to, to, piece, piece, EMPTY, 0); }

inline bool same_move(Move a, Move b) { return (a & MOVE_CORE_MASK) == (b & MOVE_CORE_MASK); }

inline std::string text_of(Move m) {
    char buffer[8] = {};
    move_text(m, buffer);
    return buffer;
}

}  // namespace search_test
