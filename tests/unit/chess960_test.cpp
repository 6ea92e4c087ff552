// Chess960 castling on the board: the move word, make and unmake, keys,
// placement, the rights, and the generators' and guards' agreement.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/classic/placement.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "test_support.h"

namespace {

// Checks Chess960 castling by playing moves on the global board and comparing what results with
// values worked out another way. Each row of CASES feeds one position to the parameterised test,
// which makes and unmakes every legal move and counts the castlings. Separate tests follow the
// rights through make and unmake, and offer a castling word to boards it was not made for. The
// board and the state.chess960 flag are shared, so the flag is set before a position is loaded and
// cleared afterwards.
struct CastlingCase {
    const char* name;
    const char* fen;
    int castlings;  // castling moves open to the side to move
    int king_to;
    int rook_to;  // of the first castling generated, -1 when there is none
};

// Squares count from a1 = 0 to h8 = 63, so g1 is 6, f1 is 5, g8 is 62 and f8 is 61. In the
// shielding row, long castling would move the rook from b1 to d1 and open the first rank between
// the queen on a1 and the king on c1, so only the short one is left. In the attacked row the rook
// on c8 covers c1, which the king on b1 must reach or cross either way.
const CastlingCase CASES[] = {
    {"king on g stays, long castling crosses", "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", 2, 6, 5},
    {"king f and rook g change squares", "1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 w GBgb - 0 1", 2, 6, 5},
    {"king d and rook c change squares", "2rk3r/2p5/8/8/8/8/2P5/2RK3R b HChc - 0 1", 2, 62, 61},
    {"the castling rook shields the king from the queen", "k7/8/8/8/8/8/8/qRK4R w HB - 0 1", 1, 6, 5},
    {"X-FEN inner rook", "rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1", 2, 6, 5},
    {"both paths cross an attacked square", "2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1", 0, -1, -1},
    {"castling the one legal move", "k3r3/8/8/8/8/6p1/6P1/5KRB w G - 0 1", 1, 6, 5},
};

class Chess960 : public ::testing::TestWithParam<CastlingCase> {
protected:
    void SetUp() override {
        init_tables();
        state.chess960 = 1;
    }
    void TearDown() override { state.chess960 = 0; }
};

TEST_P(Chess960, CastlingIsMadeAndTakenBackExactly) {
    const CastlingCase& c = GetParam();
    set_fen(c.fen);
    ASSERT_TRUE(is_chess960(game_board));
    int side = state.side_to_move;
    Move list[MAX_MOVES];
    int n = gen_legal_moves(game_board, game_squares, list, side, 0);
    int castlings = 0;
    for (int i = 0; i < n; ++i) {
        Move m = list[i];
        // Every generated move passes the guard of table moves, whole or by its core.
        EXPECT_TRUE(move_fits_position(game_board, game_squares, m, side, 0)) << c.name;
        // Cut down to its core, the move must pass again once with_castle_rights has completed it
        // from the board.
        EXPECT_TRUE(move_fits_position(game_board, game_squares, with_castle_rights(game_board, m & MOVE_CORE_MASK),
                                       side, 0));
        Board before = game_board;
        Squares squares_before = game_squares;
        int placement_before = placement_score(game_board);
        // unmake_move takes the old key from its caller, so it has to be read before make_move
        // changes it.
        uint64_t saved = game_board[KEY_WORD];
        make_move(game_board, game_squares, m, side, 1, 0);
        EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, !side, m)) << c.name;
        EXPECT_EQ(placement_score(game_board) - placement_before, placement_delta(m, side)) << c.name;
        EXPECT_FALSE(in_check(game_board, side));
        if (is_castling_960(m)) {
            EXPECT_TRUE(is_castling(m));
            if (castlings++ == 0) {
                EXPECT_EQ(move_to(m), c.king_to) << c.name;
                EXPECT_EQ(castle_rook_to(m), c.rook_to) << c.name;
            }
            EXPECT_EQ(game_squares[move_to(m)], uint64_t(KING));
            EXPECT_EQ(game_squares[castle_rook_to(m)], uint64_t(ROOK));
            EXPECT_TRUE(game_board[side] & game_board[KING] & square_mask[move_to(m)]);
            EXPECT_TRUE(game_board[side] & game_board[ROOK] & square_mask[castle_rook_to(m)]);
            // Where king and rook trade squares, as on f1 and g1 in the second row, clearing and
            // setting squares in the wrong order could lose a rook; the count catches that.
            EXPECT_EQ(pop_count(game_board[side] & game_board[ROOK]), pop_count(before[side] & before[ROOK]));
            // The mask 3 covers White's two rights and 12 covers Black's, so castling on one wing
            // must end the right on the other as well.
            EXPECT_EQ(game_board[CASTLE_WORD] & (side == WHITE ? 3 : 12), 0u) << c.name;
        } else {
            EXPECT_FALSE(is_castling(m));
        }
        unmake_move(game_board, game_squares, m, side, 1, saved);
        EXPECT_EQ(game_board, before) << c.name;
        EXPECT_EQ(game_squares, squares_before) << c.name;
    }
    EXPECT_EQ(castlings, c.castlings) << c.name;
    // In the last row castling is the only legal move, so this fails if has_legal_move overlooks
    // castling.
    EXPECT_EQ(has_legal_move(game_board, game_squares, side), n > 0);

    // The staged generators: castling is a quiet move.
    Move quiet[MAX_MOVES];
    Move captures[MAX_MOVES];
    int quiet_n = gen_quiet_moves_unsorted(game_board, game_squares, quiet, side, 0, 0, main_ordering);
    int capture_n = gen_captures_unsorted(game_board, game_squares, captures, side, 0);
    int quiet_castlings = 0;
    for (int i = 0; i < quiet_n; ++i) quiet_castlings += is_castling_960(quiet[i]);
    for (int i = 0; i < capture_n; ++i) EXPECT_FALSE(is_castling_960(captures[i]));
    EXPECT_EQ(quiet_castlings, c.castlings);
}

INSTANTIATE_TEST_SUITE_P(Cases, Chess960, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<CastlingCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "X-FEN inner rook" becomes X_FEN_inner_rook.
                             for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                             return name;
                         });

TEST(Chess960Rights, AMoveOntoOrFromAHomeSquareEndsItsRights) {
    init_tables();
    state.chess960 = 1;
    // Rooks b1 and g1, king d1: the rook leaving b1 ends the long right
    // only; a move touching no home square ends none.
    set_fen("1r1k2r1/8/8/8/8/8/5N2/1R1K2R1 w GBgb - 0 1");
    EXPECT_EQ(game_board[CASTLE_WORD], 15u);
    Move rook = move_from_text("b1b5", WHITE);
    make_move(game_board, game_squares, rook, WHITE, 1, 0);
    EXPECT_EQ(game_board[CASTLE_WORD], uint64_t(CASTLE_WHITE_SHORT | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG));
    // The key handed back is 0, not a saved one; only the rights are read before the next set_fen.
    unmake_move(game_board, game_squares, rook, WHITE, 1, 0);
    EXPECT_EQ(game_board[CASTLE_WORD], 15u);
    set_fen("1r1k2r1/8/8/8/8/8/8/1R1K2RN w GBgb - 0 1");
    // The rook's home here is g1, so a knight leaving h1, the rook corner of standard chess, must
    // cost no right.
    Move knight = move_from_text("h1g3", WHITE);
    make_move(game_board, game_squares, knight, WHITE, 1, 0);
    EXPECT_EQ(game_board[CASTLE_WORD], 15u);
    // A king that steps ends both of its side's rights.
    set_fen("1r1k2r1/8/8/8/8/8/8/1R1K2R1 w GBgb - 0 1");
    Move king = move_from_text("d1e2", WHITE);
    make_move(game_board, game_squares, king, WHITE, 1, 0);
    EXPECT_EQ(game_board[CASTLE_WORD], uint64_t(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG));
    state.chess960 = 0;
}

TEST(Chess960Rights, ACastlingWordFitsOnlyTheBoardItWasMadeFor) {
    init_tables();
    state.chess960 = 1;
    set_fen("r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1");
    Move list[MAX_MOVES];
    int n = gen_legal_moves(game_board, game_squares, list, WHITE, 0);
    Move castle = 0;
    for (int i = 0; i < n; ++i) {
        if (is_castling_960(list[i])) castle = list[i];
    }
    // With a zero word the refusals below would prove nothing, so the test stops if no castling
    // was generated.
    ASSERT_NE(castle, 0u);
    // The same men in standard chess: the word fits no position there.
    state.chess960 = 0;
    set_fen("r5kr/8/8/8/8/8/8/R5KR w - - 0 1");
    EXPECT_FALSE(move_fits_position(game_board, game_squares, castle, WHITE, 0));
    // Nor a Chess960 board whose rights are gone.
    state.chess960 = 1;
    set_fen("r5kr/8/8/8/8/8/8/R5KR w - - 0 1");
    EXPECT_FALSE(move_fits_position(game_board, game_squares, castle, WHITE, 0));
    state.chess960 = 0;
}

}  // namespace
