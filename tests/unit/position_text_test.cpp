// Positions from "setboard" lines, the board printout, and move text.
#include "frontend/position_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/keys.h"
#include "test_support.h"

namespace {

class PositionText : public ::testing::Test {
protected:
    void SetUp() override {
        init_tables();
        state.game_ply = 0;
        ASSERT_TRUE(setup_position_quiet(START_POSITION));
    }
};

TEST_F(PositionText, StartPosition) {
    EXPECT_EQ(state.side_to_move, WHITE);
    EXPECT_EQ(game_board[CASTLE_WORD], 15u);
    EXPECT_EQ(game_board[KEY_WORD], 0x463b96181691fc9cULL);
    EXPECT_EQ(state.key_history[0], 0x463b96181691fc9cULL);
    EXPECT_EQ(state.setboard_en_passant, 64);
    EXPECT_EQ(game_board[8], 0u);
    EXPECT_EQ(game_board[11], 0u);
    EXPECT_EQ(game_squares[4], uint64_t(KING));
    EXPECT_EQ(game_squares[59], uint64_t(QUEEN));
    EXPECT_EQ(game_squares[27], uint64_t(EMPTY));
    EXPECT_EQ(game_board[WHITE], 0xffffULL);
    EXPECT_EQ(game_board[BLACK], 0xffff000000000000ULL);
    EXPECT_EQ(game_board[PAWN], 0x00ff00000000ff00ULL);
}

TEST_F(PositionText, PrintBoard) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(setup_position(START_POSITION));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "###ABCDEFGH###\n#8 rnbqkbnr\n#7 pppppppp\n#6 --------\n#5 --------\n#4 --------\n#3 --------\n"
              "#2 PPPPPPPP\n#1 RNBQKBNR\n");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(setup_position("setboard 1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b ---- - 0 1"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "###ABCDEFGH###\n#8 -k-r----\n#7 pp-b-R--\n#6 ---q--pp\n#5 ----p---\n#4 --B-----\n#3 ----Q---\n"
              "#2 PPP--B--\n#1 --K-----\n");
    EXPECT_EQ(state.side_to_move, BLACK);
    EXPECT_EQ(game_board[CASTLE_WORD], 0u);
}

TEST_F(PositionText, CastlingFieldIsReadByLetter) {
    struct Case {
        const char* field;
        uint64_t rights;
    };
    const Case cases[] = {
        {"KQkq", 15}, {"----", 0}, {"-", 0}, {"Kq", 9}, {"kq", 12}, {"Qk", 6},
        {"K", 1},     {"q", 8},    {"x", 0}, {"qkQK", 15}, {"-Q", 2},
    };
    for (const Case& c : cases) {
        std::string line = std::string("setboard r3k2r/8/8/8/8/8/8/R3K2R w ") + c.field + " - 0 1";
        ASSERT_TRUE(setup_position_quiet(line.c_str())) << line;
        EXPECT_EQ(game_board[CASTLE_WORD], c.rights) << c.field;
        EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, WHITE, 0)) << c.field;
    }
    // "Kq" gives the same key as the Polyglot key of that position.
    ASSERT_TRUE(setup_position_quiet("setboard r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"));
    uint64_t kq = game_board[KEY_WORD];
    ASSERT_TRUE(setup_position_quiet("setboard r3k2r/8/8/8/8/8/8/R3K2R w qK - 0 1"));
    EXPECT_EQ(game_board[KEY_WORD], kq);
}

TEST_F(PositionText, SideCharacter) {
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/4K3 B - - 0 1"));
    EXPECT_EQ(state.side_to_move, BLACK);
    // Another character keeps the side to move as it was.
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/4K3 x - - 0 1"));
    EXPECT_EQ(state.side_to_move, BLACK);
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0));
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/4K3 W - - 0 1"));
    EXPECT_EQ(state.side_to_move, WHITE);
}

TEST_F(PositionText, EnPassantField) {
    // Black to move with a black pawn beside the passed pawn: the e-file entry.
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
    EXPECT_EQ(state.setboard_en_passant, 20);
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0) ^ POLYGLOT_RANDOM[RANDOM_EN_PASSANT + 4]);
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1"));
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0) ^ POLYGLOT_RANDOM[RANDOM_EN_PASSANT + 4]);
    // No such pawn: the same key as with "-".
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"));
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0));
    EXPECT_EQ(state.setboard_en_passant, 20);
    // White to move, the f6 square of the reference sequence.
    ASSERT_TRUE(setup_position_quiet("setboard rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - f6 0 4"));
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, WHITE, 0) ^ POLYGLOT_RANDOM[RANDOM_EN_PASSANT + 5]);
    // A pawn on the far side of the board never pairs with an edge-file
    // square, even when the field names a square of the wrong rank.
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/7p/8/8/4K3 b - a4 0 1"));
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, BLACK, 0));
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(state.setboard_en_passant, 64);
    for (const char* field : {"z9", "e", "-e3", "e9"}) {
        std::string line = std::string("setboard 4k3/8/8/8/8/8/8/4K3 w - ") + field + " 0 1";
        ASSERT_TRUE(setup_position_quiet(line.c_str())) << field;
        EXPECT_EQ(state.setboard_en_passant, 64) << field;
        EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, WHITE, 0)) << field;
    }
}

// The en passant field becomes the double step that produced the position,
// when the board shows one, so the first move may take en passant.
TEST_F(PositionText, EnPassantFieldGivesTheDoubleStepAsLastMove) {
    struct Case {
        const char* line;
        Move last_move;
    };
    const Case cases[] = {
        {"setboard 8/8/2K5/4k3/3Pp3/1B6/5Q2/8 b - d3 0 1", pack_move(11, 27, 27, PAWN, PAWN, EMPTY, 0)},
        {"setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         pack_move(53, 37, 37, PAWN, PAWN, EMPTY, 15)},
        // No taker beside the pawn: still the double step, and no key part.
        {"setboard 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", pack_move(12, 28, 28, PAWN, PAWN, EMPTY, 0)},
        // The board disagrees: no pawn on the arrival square, the square it
        // left or passed taken, or a square of the wrong rank.
        {"setboard 4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", 0},
        {"setboard 4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 0 1", 0},
        {"setboard 4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", 0},
        {"setboard 4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", 0},
        {"setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e6 0 1", 0},
        {"setboard 4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", 0},
    };
    for (const Case& c : cases) {
        state.last_move = 12345;
        ASSERT_TRUE(setup_position_quiet(c.line)) << c.line;
        EXPECT_EQ(state.last_move, c.last_move) << c.line;
        // With the double step as previous move the key is the same.
        if (c.last_move) EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, state.side_to_move, c.last_move));
    }
}

// One legality test for every way a position is set up: exactly one king a
// side, no pawn on the first or last rank, and the side that has just moved
// not in check. A refused position changes nothing.
TEST_F(PositionText, IllegalPositionsAreRefused) {
    const char* fens[] = {
        "8/8/8/3kK3/8/8/8/8 w - - 0 1",          // kings side by side
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",       // Black, not to move, in check
        "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",       // ... the same for White
        "4k3/8/8/8/8/8/8/4K2P w - - 0 1",        // a white pawn on the first rank
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",        // ... on the last rank
        "4k2p/8/8/8/8/8/8/4K3 b - - 0 1",        // a black pawn on the last rank seen from White
        "4k3/8/8/8/8/8/8/p3K3 b - - 0 1",
        "r3R2k/6pp/8/8/8/8/8/K7 b - - 0 1",      // both kings attacked
    };
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    const Move last_before = state.last_move;
    for (const char* fen : fens) {
        std::string line = std::string("setboard ") + fen;
        EXPECT_FALSE(setup_position_quiet(line.c_str())) << fen;
        EXPECT_FALSE(setup_position_fields(fen, int(std::strlen(fen)))) << fen;
    }
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
    EXPECT_EQ(state.last_move, last_before);
    EXPECT_EQ(state.side_to_move, BLACK);
    // The side to move may be in check, and may be checked by two men.
    EXPECT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"));
    EXPECT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/1b6/8/4r3/4K3 w - - 0 1"));
}

// The fields of a position alone, as UCI's "position fen" gives them: read
// up to the given length, however long the placement (71 characters at most
// for a legal one).
TEST_F(PositionText, FieldsAloneAreReadUpToTheirLength) {
    const std::string fen = "r1b1k1n1/1p1p1p1p/p1p1p1p1/1n1b1q1r/R1Q1B1N1/1P1P1P1P/P1P1P1P1/1N1B1K1R w - - 0 20";
    ASSERT_TRUE(setup_position_fields(fen.c_str(), int(fen.size())));
    EXPECT_EQ(game_squares[56], uint64_t(ROOK));
    EXPECT_EQ(game_squares[5], uint64_t(KING));
    EXPECT_EQ(game_squares[7], uint64_t(ROOK));
    EXPECT_EQ(state.side_to_move, WHITE);
    // What follows the length is not read: not the word "moves" as a
    // castling field, nor its first move as an en passant square.
    const std::string with_moves = "4k3/8/8/8/8/8/8/4K2R b moves e2e3";
    ASSERT_TRUE(setup_position_fields(with_moves.c_str(), int(with_moves.find(" moves"))));
    EXPECT_EQ(game_board[CASTLE_WORD], 0u);
    EXPECT_EQ(state.side_to_move, BLACK);
    EXPECT_EQ(state.setboard_en_passant, 64);
    const std::string spaced = "   4k3/8/8/8/8/8/8/R3K3 \t w   Q  -  ";
    ASSERT_TRUE(setup_position_fields(spaced.c_str(), int(spaced.size())));
    EXPECT_EQ(game_board[CASTLE_WORD], 2u);
    EXPECT_FALSE(setup_position_fields(fen.c_str(), 20));
    EXPECT_FALSE(setup_position_fields(fen.c_str(), 0));
    EXPECT_FALSE(setup_position_fields(nullptr, 10));
}

TEST_F(PositionText, TrailingFieldsMayBeMissing) {
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/R3K3 w Q"));
    EXPECT_EQ(game_board[CASTLE_WORD], 2u);
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/R3K3 b"));
    EXPECT_EQ(game_board[CASTLE_WORD], 0u);
    EXPECT_EQ(state.side_to_move, BLACK);
    ASSERT_TRUE(setup_position_quiet("  setboard\t4k3/8/8/8/8/8/8/R3K3   w  Q  -  12 40 extra\n"));
    EXPECT_EQ(state.side_to_move, WHITE);
}

TEST_F(PositionText, LinesThatAreNoPositionChangeNothing) {
    state.game_ply = 7;
    ASSERT_TRUE(setup_position_quiet("setboard r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    Board board_before = game_board;
    Squares squares_before = game_squares;
    uint64_t key_before = state.key_history[7];
    std::string long_placement(300, '8');
    const char* lines[] = {
        "setboard",
        "setboard ",
        "setboard 4k3/8/8/8/8/8/8/4K3",
        "setboard 4k3/8/8/8/8/8/8/4K3   ",
        "setboard 4k3/8/8/8/8/8/4K3 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/8/4K3 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/4K2 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/4K4 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/4K3/ w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/4K3p w - - 0 1",
        "setboard 4k4/8/8/8/8/8/8/4K3 w - - 0 1",
        "setboard 9/8/8/8/8/8/8/4K3 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/8 w - - 0 1",
        "setboard 4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
        "setboard 3kk3/8/8/8/8/8/8/4K3 w - - 0 1",
        "setboard 8/8/8/8/8/8/8/8 w - - 0 1",
        "setboard PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPPPPPPPPPPPPPP w - - 0 1",
        "setboar 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "setboardx 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "new",
        "",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(setup_position_quiet(line)) << line;
        EXPECT_FALSE(setup_position(line)) << line;
    }
    std::string over_long = "setboard " + long_placement + " w - - 0 1";
    EXPECT_FALSE(setup_position_quiet(over_long.c_str()));
    EXPECT_FALSE(setup_position_quiet(nullptr));
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
    EXPECT_EQ(state.side_to_move, BLACK);
    EXPECT_EQ(state.key_history[7], key_before);
    state.game_ply = 0;
}

TEST_F(PositionText, UnknownPlacementCharactersAreSkipped) {
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/8/8/8/4K3x9 w - - 0 1"));
    ASSERT_TRUE(setup_position_quiet("setboard 4kx3/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(game_squares[60], uint64_t(KING));
}

TEST_F(PositionText, ManyQueensAreAccepted) {
    EXPECT_TRUE(setup_position_quiet("setboard QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/qqqqqqqq/K6k w - - 0 1"));
    EXPECT_EQ(pop_count(game_board[QUEEN]), 40);
}

TEST_F(PositionText, MoveTextNamesSquares) {
    EXPECT_TRUE(move_text_names_squares("e2e4"));
    EXPECT_TRUE(move_text_names_squares("a1h8q"));
    for (const char* text : {"", "e", "e2", "e2e", "e2e9", "i2e4", "E2E4", "e0e4", "0000", "e2-e4"}) {
        EXPECT_FALSE(move_text_names_squares(text)) << text;
        EXPECT_EQ(move_from_text(text, WHITE), 0u) << text;
    }
    EXPECT_FALSE(move_text_names_squares(nullptr));
}

TEST_F(PositionText, MoveFromText) {
    Move m = move_from_text("g1f3", WHITE);
    EXPECT_EQ(m, pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 15));
    // A move from an empty square carries the kind EMPTY.
    EXPECT_EQ(move_piece(move_from_text("e4e5", WHITE)), EMPTY);

    ASSERT_TRUE(setup_position_quiet("setboard 3nk3/4P3/8/3pP3/8/8/8/R3K3 w Q - 0 1"));
    EXPECT_EQ(move_new_piece(move_from_text("e7e8q", WHITE)), QUEEN);
    EXPECT_EQ(move_new_piece(move_from_text("e7e8N", WHITE)), KNIGHT);
    EXPECT_EQ(move_new_piece(move_from_text("e7e8r", WHITE)), ROOK);
    EXPECT_EQ(move_new_piece(move_from_text("e7e8B", WHITE)), BISHOP);
    EXPECT_EQ(move_new_piece(move_from_text("e7e8k", WHITE)), PAWN);
    EXPECT_EQ(move_new_piece(move_from_text("e7e8", WHITE)), PAWN);
    Move capture = move_from_text("e7d8q", WHITE);
    EXPECT_EQ(move_captured(capture), KNIGHT);
    EXPECT_EQ(move_castle_before(capture), 2);
    // En passant: e5d6 with d6 empty takes the pawn on d5.
    Move ep = move_from_text("e5d6", WHITE);
    EXPECT_EQ(ep, pack_move(36, 43, 35, PAWN, PAWN, PAWN, 2));
    // Only a pawn captures en passant.
    set_any_board("4k3/8/8/3pR3/8/8/8/4K3 w - - 0 1");
    Move rook = move_from_text("e5d6", WHITE);
    EXPECT_EQ(move_cap_square(rook), 43);
    EXPECT_EQ(move_captured(rook), EMPTY);
    // Black en passant from the fourth rank.
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
    EXPECT_EQ(move_from_text("d4e3", BLACK), pack_move(27, 20, 28, PAWN, PAWN, PAWN, 0));
    EXPECT_EQ(move_cap_square(move_from_text("d4d3", BLACK)), 19);
    // A pawn text that goes off the board's far ranks stays on the board.
    EXPECT_EQ(move_cap_square(move_from_text("d4a8", BLACK)), 56);
    ASSERT_TRUE(setup_position_quiet("setboard 4k3/8/8/3P4/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(move_cap_square(move_from_text("d5a1", WHITE)), 0);
}

TEST_F(PositionText, MoveTextOut) {
    char text[6];
    move_text(pack_move(52, 60, 60, PAWN, QUEEN, EMPTY, 0), text);
    EXPECT_STREQ(text, "e7e8q");
    move_text(pack_move(52, 60, 60, PAWN, KNIGHT, EMPTY, 0), text);
    EXPECT_STREQ(text, "e7e8n");
    move_text(pack_move(12, 4, 4, PAWN, ROOK, EMPTY, 0), text);
    EXPECT_STREQ(text, "e2e1r");
    move_text(pack_move(9, 0, 0, PAWN, BISHOP, ROOK, 0), text);
    EXPECT_STREQ(text, "b2a1b");
    move_text(pack_move(4, 6, 6, KING, KING, EMPTY, 15), text);
    EXPECT_STREQ(text, "e1g1");
    // Only a pawn reaching the last rank prints a letter.
    move_text(pack_move(52, 60, 60, ROOK, QUEEN, EMPTY, 0), text);
    EXPECT_STREQ(text, "e7e8");
    move_text(0, text);
    EXPECT_STREQ(text, "a1a1");
    ::testing::internal::CaptureStdout();
    print_move(pack_move(52, 60, 60, PAWN, QUEEN, EMPTY, 0));
    print_move_text(pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "move e7e8q\ng1f3\n");
}

}  // namespace
