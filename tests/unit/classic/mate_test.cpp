// Recognising checkmate and stalemate, and the mated score.
#include "eval/classic/evaluate.h"
#include "eval/classic/mate.h"
#include "search_test_support.h"

namespace {

using search_test::SearchFixture;

class MateTest : public SearchFixture {};

// After 1. f3 e5 2. g4 Qh4.
constexpr const char* FOOLS_MATE = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";

TEST_F(MateTest, FoolsMateHasNoLegalMoveAndEvaluatesAsMated) {
    setup(FOOLS_MATE);
    state.game_ply = 4;
    EXPECT_TRUE(in_check(game_board, WHITE));
    EXPECT_EQ(no_legal_moves(game_board, game_squares, WHITE), 1);
    EXPECT_EQ(mated_score(), -29004);
    EXPECT_EQ(evaluate(game_board, game_squares, WHITE, 1), -29004);
    // Without the check flag the plain score is computed.
    EXPECT_EQ(evaluate(game_board, game_squares, WHITE, 0), static_score(game_board));
}

TEST_F(MateTest, MatedBlackIsPositiveFromWhitesSide) {
    // Back-rank mate of black: rook a8, black king g8 behind its pawns.
    setup("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    state.game_ply = 11;
    EXPECT_EQ(no_legal_moves(game_board, game_squares, BLACK), 1);
    EXPECT_EQ(evaluate(game_board, game_squares, BLACK, 1), 29011);
}

TEST_F(MateTest, StalemateHasNoLegalMoveButIsNoCheck) {
    setup("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(in_check(game_board, BLACK));
    EXPECT_EQ(no_legal_moves(game_board, game_squares, BLACK), 1);
}

TEST_F(MateTest, OneLegalReplyAmongIllegalOnesLeavesTheBoardAlone) {
    // Black is in check from the rook e8; only Rxe8 is legal, the pawn and
    // other rook moves all leave the king attacked.
    setup_any("r3R2k/6pp/8/8/8/8/8/K7 b - - 0 1");
    ASSERT_TRUE(in_check(game_board, BLACK));
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    EXPECT_EQ(no_legal_moves(game_board, game_squares, BLACK), 0);
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
    Move list[MAX_MOVES];
    ASSERT_EQ(gen_legal_moves(game_board, game_squares, list, BLACK, 0), 1);
    EXPECT_EQ(search_test::text_of(list[0]), "a8e8");
    EXPECT_EQ(evaluate(game_board, game_squares, BLACK, 1), static_score(game_board));
}

TEST_F(MateTest, OnlyAnEnPassantReplyCountsAsNoLegalMove) {
    // Black has just played b7b5 with check; c5xb6 en passant is White's only
    // legal move, but the mate test gives no previous move.
    setup("7k/2b5/8/1pP5/K7/7r/8/1r6 w - b6 0 1");
    ASSERT_TRUE(in_check(game_board, WHITE));
    Move double_step = search_test::quiet_move(49, 33, PAWN);
    Move list[MAX_MOVES];
    ASSERT_EQ(gen_legal_moves(game_board, game_squares, list, WHITE, double_step), 1);
    EXPECT_EQ(move_to(list[0]), 41);
    EXPECT_EQ(no_legal_moves(game_board, game_squares, WHITE), 1);
    state.game_ply = 7;
    EXPECT_EQ(evaluate(game_board, game_squares, WHITE, 1), -29007);
}

TEST_F(MateTest, EveryKindOfManCanBeTheOnlyWayOut) {
    struct Case {
        const char* fen;
        int piece;  // the kind of every legal move
        int moves;
    };
    const Case cases[] = {
        {"k7/8/8/2b5/8/6n1/6PP/7K w - - 0 1", PAWN, 1},           // h2xg3
        {"b1k3r1/8/8/8/8/4P3/r7/7K w - - 0 1", PAWN, 1},          // e3e4 blocks
        {"r6K/2P5/5n2/5n2/8/8/8/k7 w - - 0 1", PAWN, 1},          // c7c8q blocks
        {"k7/8/8/r7/r6K/r7/4P3/8 w - - 0 1", PAWN, 1},            // e2e4 blocks
        {"k7/8/8/8/8/2N5/r7/r6K w - - 0 1", KNIGHT, 2},           // Nb1, Nd1
        {"k7/8/8/8/8/3B4/r7/r6K w - - 0 1", BISHOP, 2},           // Bb1, Bf1
        {"r3R2k/6pp/8/8/8/8/8/K7 b - - 0 1", ROOK, 1},            // Rxe8
        {"k7/8/8/8/3Q4/8/r7/r6K w - - 0 1", QUEEN, 3},            // Qxa1, Qd1, Qg1
        {"k3r3/8/8/8/8/8/8/4K3 w - - 0 1", KING, 4},              // steps aside
    };
    for (const Case& c : cases) {
        setup_any(c.fen);
        const int side = state.side_to_move;
        ASSERT_TRUE(in_check(game_board, side)) << c.fen;
        Move list[MAX_MOVES];
        const int n = gen_legal_moves(game_board, game_squares, list, side, 0);
        ASSERT_EQ(n, c.moves) << c.fen;
        for (int i = 0; i < n; i++) EXPECT_EQ(move_piece(list[i]), c.piece) << c.fen;
        EXPECT_EQ(no_legal_moves(game_board, game_squares, side), 0) << c.fen;
    }
}

// no_legal_moves stops at the first legal move; it must agree with the full
// legal list everywhere. Random games from varied starts, both sides asked.
TEST_F(MateTest, AgreesWithTheLegalMoveListAlongRandomGames) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    };
    uint32_t seed = 12345;
    int positions = 0, empty = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 20; game++) {
            setup(fen);
            int side = state.side_to_move;
            Move prev = 0;
            for (int ply = 0; ply < 120; ply++) {
                Move list[MAX_MOVES];
                for (int s : {side, side ^ 1}) {
                    const Board board_before = game_board;
                    int n = gen_legal_moves(game_board, game_squares, list, s, 0);
                    ASSERT_EQ(no_legal_moves(game_board, game_squares, s), n == 0 ? 1 : 0) << fen << " ply " << ply;
                    ASSERT_EQ(game_board, board_before);
                    positions++;
                    empty += n == 0;
                }
                int n = gen_legal_moves(game_board, game_squares, list, side, prev);
                if (n == 0) break;
                seed = seed * 1103515245u + 12345u;
                Move m = list[(seed >> 16) % uint32_t(n)];
                make_move(game_board, game_squares, m, side, 1, prev);
                prev = m;
                side ^= 1;
            }
        }
    }
    EXPECT_GT(positions, 5000);
    EXPECT_GT(empty, 0);
}

TEST(MatedScore, GrowsWithTheGamePlyAndStaysInsideTheRootWindow) {
    struct Case {
        int game_ply;
        int expected;
    };
    const Case cases[] = {{0, -29000}, {10, -29010}, {2999, -31999}, {3000, -31999}, {5000, -31999}};
    int saved = state.game_ply;
    for (const Case& c : cases) {
        state.game_ply = c.game_ply;
        EXPECT_EQ(mated_score(), c.expected) << c.game_ply;
    }
    state.game_ply = saved;
}

}  // namespace
