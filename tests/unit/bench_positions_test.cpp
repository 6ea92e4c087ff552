// The bench positions must be real positions: a search of an impossible one
// would still give a node count, but not a meaningful signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board/attacks.h"
#include "frontend/bench.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"

// Sets up each bench FEN through a setboard line and inspects the game_board and state left
// behind. The attack tables are filled first, ahead of the check test.
TEST(BenchPositions, AreDistinctLegalPositions) {
    init_attack_tables();
    init_leaper_tables();
    ASSERT_GE(BENCH_POSITION_COUNT, 30);
    std::set<std::string> seen;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        const char* fen = BENCH_POSITIONS[i];
        SCOPED_TRACE(fen);
        // Insertion reports false for a repeated string, so distinct means distinct FEN text.
        EXPECT_TRUE(seen.insert(fen).second);
        char line[LINE_SIZE];
        std::snprintf(line, sizeof line, "setboard %s", fen);
        // Fatal, because the checks below would otherwise read a board that does not belong to
        // this FEN.
        ASSERT_TRUE(setup_position_quiet(line));
        // The lowest and highest bytes are ranks 1 and 8, where no pawn can stand.
        const uint64_t back_ranks = 0xff000000000000ffULL;
        EXPECT_EQ(game_board[PAWN] & back_ranks, 0u);
        EXPECT_EQ(pop_count(game_board[WHITE]), pop_count(game_board[WHITE] & (game_board[PAWN] | game_board[KNIGHT] |
                                                                            game_board[BISHOP] | game_board[ROOK] |
                                                                            game_board[QUEEN] | game_board[KING])));
        EXPECT_LE(pop_count(game_board[WHITE] & game_board[PAWN]), 8);
        EXPECT_LE(pop_count(game_board[BLACK] & game_board[PAWN]), 8);
        // The side that has just moved may not have its king in check.
        EXPECT_EQ(in_check(game_board, state.side_to_move == WHITE ? BLACK : WHITE), 0);
    }
}
