// Move-path counts against the figures this engine's rules give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/attacks.h"
#include "board/perft.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "test_support.h"

namespace {

// Counts legal move paths to fixed depths and compares them with known totals, with a data file,
// and with a second count taken from the move generator. The fixture fills the attack tables once
// per suite, before any position is set up. Positions live in globals: count() loads one into
// them, walks it and checks that the walk put board and squares back. The perft() tests instead
// read their result from state.node_count, so they set max_depth and the counter first.
class Perft : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_attack_tables();
        init_leaper_tables();
    }
    static uint64_t count(const std::string& fen, int depth) {
        EXPECT_TRUE(setup_position_quiet(("setboard " + fen).c_str())) << fen;
        Board before = game_board;
        Squares squares_before = game_squares;
        uint64_t n = perft_count(game_board, game_squares, state.side_to_move, depth, 0);
        EXPECT_EQ(game_board, before);
        EXPECT_EQ(game_squares, squares_before);
        return n;
    }
};

using PerftSlow = Perft;



TEST_F(Perft, StartPositionToDepthFive) {
    // The index is the depth; entry 0 is 1 because the root itself counts as one path.
    const uint64_t expected[] = {1, 20, 400, 8902, 197281, 4865609};
    for (int depth = 0; depth <= 5; ++depth) EXPECT_EQ(count(START_FEN, depth), expected[depth]) << depth;
}

TEST_F(Perft, CasesFile) {
    std::string path = std::string(ORVEL_TEST_DATA) + "/perft-cases.tsv";
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr) << path;
    char buffer[512];
    int lines = 0;
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        if (line.empty() || line[0] == '#' || line[0] == '\n') continue;
        size_t tab1 = line.find('\t');
        // Without a first tab, npos + 1 wraps to 0, so this search is still valid and the
        // assertions below report the line.
        size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab1, std::string::npos) << line;
        ASSERT_NE(tab2, std::string::npos) << line;
        std::string fen = line.substr(0, tab1);
        int depth = std::atoi(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str());
        // Parsing stops at the newline that fgets keeps, so the last field needs no trimming.
        uint64_t expected = std::strtoull(line.c_str() + tab2 + 1, nullptr, 10);
        EXPECT_EQ(count(fen, depth), expected) << line;
        ++lines;
    }
    std::fclose(file);
    EXPECT_GT(lines, 0);
}

TEST_F(Perft, MateAndStalemateAtTheRootCountNothing) {
    // Fool's mate, white to move; and black stalemated in the corner.
    EXPECT_EQ(count("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 0 3", 1), 0u);
    EXPECT_EQ(count("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1), 0u);
    EXPECT_EQ(count("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0), 1u);
    state.max_depth = 1;
    state.node_count = 0;
    // Runs on the stalemate position that the last count() left in the globals.
    perft(game_board, game_squares, BLACK, 0, 0);
    EXPECT_EQ(state.node_count, 0u);
    state.max_depth = DEFAULT_MAX_DEPTH;
}

TEST_F(Perft, EngineCounterWrapsAt32Bits) {
    ASSERT_TRUE(setup_position_quiet(("setboard " + std::string(START_FEN)).c_str()));
    state.max_depth = 3;
    // This start is 2^32 - 8902 + 5, so adding the 8902 paths of depth 3 passes 2^32 and leaves 5.
    state.node_count = 0xffffffffu - 8901u + 5u;
    perft(game_board, game_squares, WHITE, 0, 0);
    EXPECT_EQ(state.node_count, 5u);
    state.max_depth = 0;
    state.node_count = 0;
    perft(game_board, game_squares, WHITE, 0, 0);
    EXPECT_EQ(state.node_count, 1u);
    state.max_depth = DEFAULT_MAX_DEPTH;
}

// The counting walk finds legality from pins and checks; it must agree with
// the generator everywhere, en passant and castling included.
TEST_F(Perft, CountingAgreesWithTheGenerator) {
    int positions = 0;
    for (const char* fen : SAMPLE_FENS) {
        for (uint64_t seed = 41; seed <= 46; ++seed) {
            set_fen(fen);
            random_game(seed, 50, [&](int side, Move prev) {
                for (int depth = 1; depth <= 2; ++depth) {
                    // The previous move is passed on because en passant depends on it. A failed
                    // assertion leaves only this lambda call, not the whole test.
                    ASSERT_EQ(perft_count(game_board, game_squares, side, depth, prev), perft_count_by_generator(game_board, game_squares, side, depth, prev))
                        << fen << " seed " << seed;
                }
                ++positions;
            });
        }
    }
    // Guards against a pass in which hardly any positions were compared.
    EXPECT_GT(positions, 1000);
}

// The alias gives this test its own suite name, so a filter can leave it out.
TEST_F(PerftSlow, StartPositionDepth6) { EXPECT_EQ(count(START_FEN, 6), 119060324u); }

}  // namespace
