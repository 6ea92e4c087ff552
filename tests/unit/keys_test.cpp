// Position keys: the Polyglot reference keys, the incremental update in
// make_move, and the null-move update.
#include "board/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace {

// Compares the key kept in game_board[KEY_WORD] with Polyglot reference values and with
// compute_key, which figures it afresh from the board. The fixture sets up the start position, and
// play makes a line of moves while handing each one on as the previous move of the next. That
// hand-over matters because the en passant part of a key depends on the last double step. Further
// tests cover random games, the key after unmake, the null move and the layout of the random
// table.
class Keys : public ::testing::Test {
protected:
    void SetUp() override { set_fen(START_FEN); }

    // Plays the moves from the start position with the key kept, checking
    // each key against the expected one and against the full computation.
    // Returns the last move played.
    static Move play(const std::vector<const char*>& moves, const std::vector<uint64_t>& keys) {
        int side = WHITE;
        Move prev = 0;
        for (size_t i = 0; i < moves.size(); ++i) {
            Move m = move_from_text(moves[i], side);
            // The previous move is needed to take its en passant entry, if it had one, out of the
            // key before the new position's entry goes in.
            make_move(game_board, game_squares, m, side, 1, prev);
            side = !side;
            prev = m;
            EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, side, prev)) << moves[i];
            // A reference key of 0, or a list shorter than the moves, means there is no reference
            // for that move; the comparison with compute_key is still made.
            if (i < keys.size() && keys[i] != 0) EXPECT_EQ(game_board[KEY_WORD], keys[i]) << std::hex << moves[i];
        }
        return prev;
    }
};

TEST_F(Keys, StartPosition) {
    EXPECT_EQ(game_board[KEY_WORD], 0x463b96181691fc9cULL);
    EXPECT_EQ(compute_key(game_board, WHITE, 0), 0x463b96181691fc9cULL);
}

TEST_F(Keys, PolyglotReferenceSequence) {
    // f7f5 lands beside the white pawn on e5 and brings in an en passant entry. e1e2 must remove
    // it and also end white's castling rights, and e8f7 ends black's.
    play({"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"},
         {0x823c9b50fd114196ULL, 0x0756b94461c50fb0ULL, 0x662fafb965db29d4ULL, 0x22a48b5a8e47ff78ULL,
          0x652a607ca3f242c1ULL, 0x00fdd303c946bdd9ULL});
}

TEST_F(Keys, DoubleStepBesideAnEnemyPawn) {
    // Only the last position has a reference key: c2c4 lands beside the black pawn on b4.
    play({"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, {0, 0, 0, 0, 0x3c8123ea7b067637ULL});
}

TEST_F(Keys, DoubleStepWithNoEnemyPawnBesideHasNoEnPassantEntry) {
    Move m = move_from_text("e2e4", WHITE);
    make_move(game_board, game_squares, m, WHITE, 1, 0);
    // Passing 0 as the last move gives a key without en passant, so equality shows that e2e4 added
    // no entry.
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0));
}

TEST_F(Keys, EdgeFileDoubleStepLooksAtOneNeighbourOnly) {
    // h7h5 with a white pawn on a6, and a7a5 with one on h4: the squares
    // next to the arrival square by number lie on other ranks.
    set_fen("4k3/7p/P7/8/8/8/8/4K3 b - - 0 1");
    // h5 is square 39 and 39 + 1 = 40 is a6, where the white pawn stands. A neighbour test without
    // a file check would take it for a pawn beside h5.
    Move m = move_from_text("h7h5", BLACK);
    make_move(game_board, game_squares, m, BLACK, 1, 0);
    EXPECT_FALSE(en_passant_condition(game_board, WHITE, m));
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, WHITE, 0));
    set_fen("4k3/p7/8/8/7P/8/8/4K3 b - - 0 1");
    // The same at the other edge: a5 is 32 and 32 - 1 = 31 is h4.
    m = move_from_text("a7a5", BLACK);
    make_move(game_board, game_squares, m, BLACK, 1, 0);
    EXPECT_FALSE(en_passant_condition(game_board, WHITE, m));
}

TEST_F(Keys, IncrementalKeyFollowsEveryMoveOfRandomGames) {
    for (const char* fen : SAMPLE_FENS) {
        for (uint64_t seed = 11; seed <= 15; ++seed) {
            set_fen(fen);
            random_game(seed, 120, [](int side, Move prev) {
                // A failed ASSERT leaves only this lambda, so the game itself plays on after a
                // mismatch.
                ASSERT_EQ(game_board[KEY_WORD], compute_key(game_board, side, prev));
            });
        }
    }
}

TEST_F(Keys, UnmakeRestoresTheSavedKey) {
    Move list[MAX_MOVES];
    int n = gen_legal_moves(game_board, game_squares, list, WHITE, 0);
    uint64_t saved = game_board[KEY_WORD];
    for (int i = 0; i < n; ++i) {
        make_move(game_board, game_squares, list[i], WHITE, 1, 0);
        // The side to move is part of the key, so even a quiet move has to change it.
        EXPECT_NE(game_board[KEY_WORD], saved);
        unmake_move(game_board, game_squares, list[i], WHITE, 1, saved);
        EXPECT_EQ(game_board[KEY_WORD], saved);
    }
}

TEST_F(Keys, NullMoveKey) {
    Move prev = play({"e2e4", "d7d5", "e4e5", "f7f5"}, {});
    ASSERT_EQ(game_board[KEY_WORD], compute_key(game_board, WHITE, prev));
    // The position after f7f5 carries an en passant entry. Passing the turn must remove it as well
    // as switch the side, hence the comparison with a key for black and no previous move.
    null_move_key(game_board, WHITE, prev);
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0));
}

TEST_F(Keys, PieceIndexAndTableEntries) {
    EXPECT_EQ(polyglot_piece_index(PAWN, BLACK), 0);
    EXPECT_EQ(polyglot_piece_index(PAWN, WHITE), 1);
    EXPECT_EQ(polyglot_piece_index(KING, BLACK), 10);
    EXPECT_EQ(polyglot_piece_index(KING, WHITE), 11);
    EXPECT_EQ(polyglot_piece_index(EMPTY, WHITE), 12);
    // The entries checked lie at the borders of the table's sections: 12 kinds of men times 64
    // squares fill 0 to 767, castling takes 768 to 771, the en passant files 772 to 779, and the
    // side to move 780.
    EXPECT_EQ(POLYGLOT_RANDOM[0], 0x9d39247e33776d41ULL);
    EXPECT_EQ(POLYGLOT_RANDOM[1], 0x2af7398005aaa5c7ULL);
    EXPECT_EQ(POLYGLOT_RANDOM[767], 0xd20d8c88c8ffe65fULL);
    EXPECT_EQ(POLYGLOT_RANDOM[768], 0x31d71dce64b2c310ULL);
    EXPECT_EQ(POLYGLOT_RANDOM[771], 0x1ef6e6dbb1961ec9ULL);
    EXPECT_EQ(POLYGLOT_RANDOM[772], 0x70cc73d90bc26e24ULL);
    EXPECT_EQ(POLYGLOT_RANDOM[779], 0x67a34dac4356550bULL);
    EXPECT_EQ(POLYGLOT_RANDOM[780], 0xf8d626aaaf278509ULL);
}

}  // namespace
