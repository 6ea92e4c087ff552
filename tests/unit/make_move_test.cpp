// Making and taking back moves of every kind, and the castling rights.
#include "board/make_move.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/keys.h"
#include "test_support.h"

namespace {

// Makes moves of each special kind and takes them back, checking that the bitboard words, the
// square array, the rights and the key agree at each stage. RestoreCase drives a round trip that
// must give back an identical board. The MakeMoveCases tests look at single squares and words
// after a move, and run RightsCase sequences through play, which prepares the key and makes the
// move. The last test takes whole random games back. The tests share the global board, so each
// sets up its own position first.
struct RestoreCase {
    const char* name;
    const char* fen;
    const char* move;
    Move prev;  // the move that produced the position (for en passant)
};

// The white en passant capture needs the black double step as the previous move.
const Move BLACK_D7D5 = pack_move(51, 35, 35, PAWN, PAWN, EMPTY, 0);

// The kinds differ in what has to be undone: castling moves two men, en passant captures beside
// the arrival square, and a promotion changes the man's kind. When a knight takes a knight, e3 and
// d5 are both set in the same kind word; flipping both bits without removing the captured man
// first would clear d5 too.
const RestoreCase RESTORE_CASES[] = {
    {"short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0},
    {"long castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 0},
    {"black short castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 0},
    {"black long castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0},
    {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", BLACK_D7D5},
    {"promotion", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 0},
    {"promotion capture", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 0},
    {"under-promotion capture", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", 0},
    {"rook takes rook on its corner", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 0},
    {"capture of a like man", "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0},
};

class MakeMove : public ::testing::TestWithParam<RestoreCase> {
protected:
    static void SetUpTestSuite() { init_tables(); }
};

TEST_P(MakeMove, UnmakeRestoresEveryWordAndSquare) {
    const RestoreCase& c = GetParam();
    set_fen(c.fen);
    int side = state.side_to_move;
    // set_fen knows nothing of the previous move, so the key is computed again with it. Otherwise
    // make_move would start from a key without the en passant entry that c.prev calls for.
    game_board[KEY_WORD] = compute_key(game_board, side, c.prev);
    Board board_before = game_board;
    Squares squares_before = game_squares;
    Move m = move_from_text(c.move, side);
    // The same move is played twice, first without and then with the key update. The second round
    // relies on the first having restored the board completely.
    for (int update = 0; update <= 1; ++update) {
        uint64_t saved = game_board[KEY_WORD];
        make_move(game_board, game_squares, m, side, update, c.prev);
        // Without this check a make and unmake that both did nothing would pass the comparisons
        // below.
        EXPECT_NE(game_squares, squares_before);
        if (update) {
            EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, !side, m));
        } else {
            // With update 0 the key stays that of the position before the move, so it does not
            // describe the board until the move is taken back.
            EXPECT_EQ(game_board[KEY_WORD], saved);
        }
        unmake_move(game_board, game_squares, m, side, update, saved);
        EXPECT_EQ(game_board, board_before) << c.name << " update " << update;
        EXPECT_EQ(game_squares, squares_before) << c.name << " update " << update;
        // Comparing with board_before would not notice a value that was there from the start, so
        // these two words are checked for zero directly.
        EXPECT_EQ(game_board[8], 0u);
        EXPECT_EQ(game_board[11], 0u);
    }
}

std::string case_name(const ::testing::TestParamInfo<RestoreCase>& info) {
    std::string name;
    // Spaces and hyphens become underscores, as GoogleTest requires. The cast matters because
    // std::isalnum is undefined for negative values, which a plain char can have.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, MakeMove, ::testing::ValuesIn(RESTORE_CASES), case_name);

class MakeMoveCases : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    // Leaves the move on the board and returns its word, so the caller can unmake it or pass it as
    // prev to the next call. The text is read against the current position, which must therefore
    // be set up first.
    static Move play(const char* text, int side, Move prev = 0) {
        game_board[KEY_WORD] = compute_key(game_board, side, prev);
        Move m = move_from_text(text, side);
        make_move(game_board, game_squares, m, side, 1, prev);
        return m;
    }
};

TEST_F(MakeMoveCases, ShortCastlingMovesTheRook) {
    set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Move m = play("e1g1", WHITE);
    EXPECT_EQ(game_squares[6], uint64_t(KING));
    EXPECT_EQ(game_squares[5], uint64_t(ROOK));
    EXPECT_EQ(game_squares[4], uint64_t(EMPTY));
    EXPECT_EQ(game_squares[7], uint64_t(EMPTY));
    EXPECT_TRUE(game_board[WHITE] & game_board[ROOK] & square_mask[5]);
    // All four rights are 15; losing white's bits 1 and 2 leaves 12.
    EXPECT_EQ(game_board[CASTLE_WORD], 12u);
    // No old rights are handed over, yet the next line expects 15 again: unmake has to recover
    // them from the move word and the board.
    unmake_move(game_board, game_squares, m, WHITE, 0, 0);
    EXPECT_EQ(game_board[CASTLE_WORD], 15u);
    EXPECT_EQ(game_squares[7], uint64_t(ROOK));
}

TEST_F(MakeMoveCases, LongCastlingLeavesTheBFileEmpty) {
    set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play("e1c1", WHITE);
    EXPECT_EQ(game_squares[2], uint64_t(KING));
    EXPECT_EQ(game_squares[3], uint64_t(ROOK));
    EXPECT_EQ(game_squares[0], uint64_t(EMPTY));
    // The rook goes from a1 (0) to d1 (3) and only passes b1 (1), which must not keep a trace of
    // it.
    EXPECT_EQ(game_squares[1], uint64_t(EMPTY));
}

TEST_F(MakeMoveCases, EnPassantEmptiesTheCaptureSquare) {
    set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    Move m = play("e5d6", WHITE, BLACK_D7D5);
    // The pawn arrives on d6 (43) but the captured one stands on d5 (35), so the capture square
    // has to be kept apart from the arrival square.
    EXPECT_EQ(move_cap_square(m), 35);
    EXPECT_EQ(game_squares[35], uint64_t(EMPTY));
    EXPECT_EQ(game_squares[43], uint64_t(PAWN));
    EXPECT_FALSE(game_board[BLACK] & square_mask[35]);
    unmake_move(game_board, game_squares, m, WHITE, 0, 0);
    EXPECT_EQ(game_squares[35], uint64_t(PAWN));
    EXPECT_EQ(game_squares[43], uint64_t(EMPTY));
}

TEST_F(MakeMoveCases, PromotionChangesTheKindWords) {
    set_fen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    play("a7a8q", WHITE);
    // The pawn word must lose a7 (48) and never gain a8 (56); the new man belongs to the queen
    // word alone.
    EXPECT_FALSE(game_board[PAWN] & square_mask[56]);
    EXPECT_FALSE(game_board[PAWN] & square_mask[48]);
    EXPECT_TRUE(game_board[QUEEN] & square_mask[56]);
}

// The moves alternate between the sides, starting with the side to move in the FEN. Unused entries
// are null and end the sequence; rights is the expected word after the last move.
struct RightsCase {
    const char* fen;
    const char* moves[3];
    uint64_t rights;
};

// The bits are 1 and 2 for white short and long, 4 and 8 for black. In h1h5, a8a7, h5h1 the rook's
// return gives nothing back: 15 - 1 - 8 = 6. h1h8 costs both sides their short right, 15 - 1 - 4 =
// 10. In g2h1, h4h1 the second capture hits a corner whose right is already gone, so clearing must
// not switch it on again.
const RightsCase RIGHTS_CASES[] = {
    // Rooks and kings leaving their squares.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h5"}, 14},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h5", "a8a7", "h5h1"}, 6},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a2"}, 13},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1e2"}, 12},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8d8"}, 3},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"h8g8"}, 11},
    // A king that is not on its home square never changes the rights.
    {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", {"d1d2"}, 15},
    // Arriving on a corner ends the right tied to it.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8"}, 10},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a8"}, 5},
    {"4k3/8/8/8/8/8/6b1/R3K2R b KQ - 0 1", {"g2h1"}, 2},
    {"r3k3/8/8/8/8/8/8/R3K3 b Qq - 0 1", {"a8a1"}, 0},
    {"r6k/8/8/8/8/8/8/4R1K1 w q - 0 1", {"e1e8"}, 0},
    {"4k3/8/8/8/7R/8/6b1/4K2R b K - 0 1", {"g2h1", "h4h1"}, 0},
    {"4k2r/8/8/8/8/8/8/4K2R w Kk - 0 1", {"h1h8"}, 0},
};

TEST_F(MakeMoveCases, CastlingRights) {
    for (const RightsCase& c : RIGHTS_CASES) {
        set_fen(c.fen);
        int side = state.side_to_move;
        Move prev = 0;
        for (const char* text : c.moves) {
            if (!text) break;
            prev = play(text, side, prev);
            // Checked after each move and not only at the end, because the kept key has to follow
            // each change of the rights.
            EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, !side, prev)) << c.fen << " " << text;
            side = !side;
        }
        EXPECT_EQ(game_board[CASTLE_WORD], c.rights) << c.fen << " " << c.moves[0];
    }
}

TEST_F(MakeMoveCases, ClearOneRight) {
    set_fen(START_FEN);
    clear_short_castle(game_board, WHITE);
    // 15 - 1 = 14 here, and black's long right then takes off 8, which leaves 6.
    EXPECT_EQ(game_board[CASTLE_WORD], 14u);
    clear_long_castle(game_board, BLACK);
    EXPECT_EQ(game_board[CASTLE_WORD], 6u);
    clear_short_castle(game_board, BLACK);
    clear_long_castle(game_board, WHITE);
    EXPECT_EQ(game_board[CASTLE_WORD], 0u);
}

TEST_F(MakeMoveCases, RandomGamesTakeBackToTheStart) {
    for (const char* fen : SAMPLE_FENS) {
        set_fen(fen);
        Board board_before = game_board;
        Squares squares_before = game_squares;
        int side = state.side_to_move;
        Move played[60];
        uint64_t keys[60];
        uint64_t seed = 99;
        int n = 0;
        Move prev = 0;
        for (; n < 60; ++n) {
            Move list[MAX_MOVES];
            int count = gen_legal_moves(game_board, game_squares, list, side, prev);
            // A mate or stalemate ends the game early; n then counts only the moves really made,
            // and the way back starts from there.
            if (count == 0) break;
            played[n] = list[next_random(seed) % uint64_t(count)];
            // The key has to be saved before make_move changes it, since unmake_move gets the old
            // one as an argument.
            keys[n] = game_board[KEY_WORD];
            make_move(game_board, game_squares, played[n], side, 1, prev);
            prev = played[n];
            side = !side;
        }
        while (n > 0) {
            --n;
            // After the loop side is the one to move next, so it is switched before each unmake to
            // name the side that made the move. The moves must come off in reverse order, each
            // with its own saved key.
            side = !side;
            unmake_move(game_board, game_squares, played[n], side, 1, keys[n]);
        }
        EXPECT_EQ(game_board, board_before) << fen;
        EXPECT_EQ(game_squares, squares_before) << fen;
    }
}

}  // namespace
