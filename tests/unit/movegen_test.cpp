// The three generators: which moves they list, the order scores the frozen
// search's scoring pass gives them and its sorted order, the list bound,
// and the table-move guard.
#include "board/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "board/keys.h"
#include "board/perft.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "test_support.h"

namespace {

// The generators' lists as the frozen search scores and sorts them.
int scored_captures(Board& board, Squares& squares, Move* list, int side, Move prev) {
    const int n = gen_captures_unsorted(board, squares, list, side, prev);
    sort_moves(list, n);
    return n;
}

int scored_quiet_moves(Board& board, Squares& squares, Move* list, int side, Move prev, int ply) {
    const int n = gen_quiet_moves_unsorted(board, squares, list, side, prev, ply, main_ordering);
    sort_moves(list, n);
    return n;
}

class MoveGen : public ::testing::Test {
protected:
    void SetUp() override {
        init_tables();
        clear_ordering_tables();
    }

    static std::string text(Move m) {
        // Six characters hold the longest text, such as "a7b8q": four for the squares, one for the
        // promotion letter and one for the terminating zero.
        char buffer[6];
        move_text(m, buffer);
        return buffer;
    }

    // Move text to order score of a legal list of the game position.
    static std::map<std::string, int> legal_scores(Move prev = 0) {
        Move list[MAX_MOVES];
        int n = classic_legal_moves(game_board, game_squares, list, state.side_to_move, prev);
        std::map<std::string, int> scores;
        for (int i = 0; i < n; ++i) scores[text(list[i])] = move_order_score(list[i]);
        return scores;
    }

    static std::vector<std::string> texts(const Move* list, int n) {
        std::vector<std::string> result;
        for (int i = 0; i < n; ++i) result.push_back(text(list[i]));
        return result;
    }
};

// Scores must never rise from one entry to the next. Equal neighbours pass, and so does a list of
// zero or one move.
void expect_sorted(const Move* list, int n) {
    for (int i = 1; i < n; ++i) EXPECT_GE(move_order_score(list[i - 1]), move_order_score(list[i])) << i;
}

TEST_F(MoveGen, StartPositionScoresAndOrder) {
    set_fen(START_FEN);
    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, 0);
    ASSERT_EQ(n, 20);
    expect_sorted(list, n);
    std::map<std::string, int> expected = {
        {"g1f3", 60}, {"b1c3", 60}, {"g1h3", 10}, {"b1a3", 10}, {"d2d4", 18}, {"e2e4", 18}, {"b2b4", 8},
        {"g2g4", 8},  {"c2c3", 7},  {"d2d3", 7},  {"e2e3", 7},  {"f2f3", 7},  {"a2a3", 2},  {"a2a4", 3},
        {"h2h3", 2},  {"h2h4", 3},  {"b2b3", 2},  {"g2g3", 2},  {"c2c4", 3},  {"f2f4", 3},
    };
    EXPECT_EQ(legal_scores(), expected);
    // The knights to the centre first, in generation order (b1 before g1).
    EXPECT_EQ(text(list[0]), "b1c3");
    EXPECT_EQ(text(list[1]), "g1f3");
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(move_castle_before(list[i]), 15);
        EXPECT_EQ(move_captured(list[i]), EMPTY);
        EXPECT_EQ(move_cap_square(list[i]), move_to(list[i]));
    }
}

TEST_F(MoveGen, QueenPromotionsOnly) {
    set_fen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, 0);
    int promotions = 0;
    for (int i = 0; i < n; ++i) {
        if (move_piece(list[i]) != PAWN) continue;
        ++promotions;
        EXPECT_EQ(move_new_piece(list[i]), QUEEN);
        if (move_to(list[i]) == 56) EXPECT_EQ(move_order_score(list[i]), 1025);
        // A capture that promotes: 16 x knight - queen.
        if (move_to(list[i]) == 57) EXPECT_EQ(move_order_score(list[i]), 16 * 400 - 1200);
    }
    EXPECT_EQ(promotions, 2);
    // The push is quiet, the capture is a capture.
    n = scored_captures(game_board, game_squares, list, WHITE, 0);
    EXPECT_EQ(texts(list, n), std::vector<std::string>{"a7b8q"});
    n = scored_quiet_moves(game_board, game_squares, list, WHITE, 0, 0);
    EXPECT_NE(std::find(list, list + n, set_order_score(pack_move(48, 56, 56, PAWN, QUEEN, EMPTY, 0), 1025)),
              list + n);
    // Black promotes on the first rank.
    set_fen("4k3/8/8/8/8/8/p7/4K3 b - - 0 1");
    n = scored_quiet_moves(game_board, game_squares, list, BLACK, 0, 0);
    EXPECT_EQ(std::count_if(list, list + n, [](Move m) { return move_new_piece(m) == QUEEN; }), 1);
}

TEST_F(MoveGen, CaptureScores) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 400},
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 19100},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 6300},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 9600},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 8400},
    };
    for (const Case& c : cases) {
        set_fen(c.fen);
        std::map<std::string, int> scores = legal_scores();
        ASSERT_TRUE(scores.count(c.move)) << c.fen;
        EXPECT_EQ(scores[c.move], c.score) << c.fen;
        Move list[MAX_MOVES];
        int n = scored_captures(game_board, game_squares, list, WHITE, 0);
        expect_sorted(list, n);
        for (int i = 0; i < n; ++i) {
            if (text(list[i]) == c.move) EXPECT_EQ(move_order_score(list[i]), c.score);
            EXPECT_NE(move_captured(list[i]), EMPTY);
        }
    }
    EXPECT_EQ(capture_score(PAWN, QUEEN), 400);
    EXPECT_EQ(capture_score(QUEEN, PAWN), 19100);
    EXPECT_EQ(capture_score(ROOK, KING), 9600);
}

TEST_F(MoveGen, EnPassantFollowsThePreviousMove) {
    set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    Move double_step = pack_move(51, 35, 35, PAWN, PAWN, EMPTY, 0);
    std::map<std::string, int> scores = legal_scores(double_step);
    ASSERT_TRUE(scores.count("e5d6"));
    EXPECT_EQ(scores["e5d6"], EN_PASSANT_SCORE);
    Move list[MAX_MOVES];
    int n = scored_captures(game_board, game_squares, list, WHITE, double_step);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0], set_order_score(pack_move(36, 43, 35, PAWN, PAWN, PAWN, 0), EN_PASSANT_SCORE));
    // No previous move, a single step, or a null move: no en passant.
    EXPECT_FALSE(legal_scores(0).count("e5d6"));
    EXPECT_FALSE(legal_scores(pack_move(43, 35, 35, PAWN, PAWN, EMPTY, 0)).count("e5d6"));
    // The quiet list never has it.
    n = scored_quiet_moves(game_board, game_squares, list, WHITE, double_step, 0);
    for (int i = 0; i < n; ++i) EXPECT_NE(text(list[i]), "e5d6");
}

TEST_F(MoveGen, EnPassantThatExposesTheKingAlongTheRank) {
    set_fen("8/8/8/KPp4r/8/8/8/4k3 w - - 0 1");
    Move double_step = pack_move(50, 34, 34, PAWN, PAWN, EMPTY, 0);
    EXPECT_FALSE(legal_scores(double_step).count("b5c6"));
    Move list[MAX_MOVES];
    int n = scored_captures(game_board, game_squares, list, WHITE, double_step);
    EXPECT_EQ(n, 0);
    // Without the rook the capture is there.
    set_fen("8/8/8/KPp5/8/8/8/4k3 w - - 0 1");
    EXPECT_TRUE(legal_scores(double_step).count("b5c6"));
}

TEST_F(MoveGen, CastlingConditions) {
    struct Case {
        const char* fen;
        bool short_castle;
        bool long_castle;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        // The rooks on a8 and h8 attack a1 and h1.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, false},
        // A bishop on a8 attacks h1 only: f1 and g1 are safe, yet no short castling.
        {"b3k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},
        // A man attacking b1 removes the long castling.
        {"4k3/7b/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},
        // In check: neither.
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", false, false},
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},
        // A man between king and rook.
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},
        // No right, or no rook on the corner.
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", false, false},
        // The king away from its home square.
        {"4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1", false, false},
    };
    for (const Case& c : cases) {
        set_fen(c.fen);
        std::map<std::string, int> scores = legal_scores();
        EXPECT_EQ(scores.count("e1g1") == 1, c.short_castle) << c.fen;
        EXPECT_EQ(scores.count("e1c1") == 1, c.long_castle) << c.fen;
        if (scores.count("e1g1")) EXPECT_EQ(scores["e1g1"], CASTLE_SCORE);
        Move list[MAX_MOVES];
        int n = scored_quiet_moves(game_board, game_squares, list, WHITE, 0, 0);
        std::vector<std::string> quiet = texts(list, n);
        EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "e1g1") == 1, c.short_castle) << c.fen;
        EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "e1c1") == 1, c.long_castle) << c.fen;
    }
    // Castling moves come first in the quiet list and carry the rights.
    set_fen("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    Move list[MAX_MOVES];
    int n = scored_quiet_moves(game_board, game_squares, list, BLACK, 0, 0);
    ASSERT_GE(n, 2);
    EXPECT_EQ(list[0], set_order_score(pack_move(60, 62, 62, KING, KING, EMPTY, 12), CASTLE_SCORE));
    EXPECT_EQ(list[1], set_order_score(pack_move(60, 58, 58, KING, KING, EMPTY, 12), CASTLE_SCORE));
}

TEST_F(MoveGen, BlackRookTakingOnH1LeavesNoShortCastling) {
    // The castling field still names White's short side while h1 holds a black rook, so the right
    // alone must not be enough. That rook also gives check along the empty f1 and g1.
    set_fen("4k3/8/8/8/8/8/8/4K2r w K - 0 1");
    EXPECT_FALSE(legal_scores().count("e1g1"));
}

TEST_F(MoveGen, QuietScoresUseKillersThenCounterMove) {
    set_fen(START_FEN);
    Move g1f3 = pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 15);
    Move e2e4 = pack_move(12, 28, 28, PAWN, PAWN, EMPTY, 15);
    Move a2a3 = pack_move(8, 16, 16, PAWN, PAWN, EMPTY, 0);
    Move prev = pack_move(52, 36, 36, PAWN, PAWN, EMPTY, 15);
    int ply = 3;
    update_killers(g1f3, 100, ply);
    update_killers(e2e4, 50, ply);
    // The counter move matches g1f3 too, but the killer wins; a2a3 differs
    // only in castle_before from the list's move and still matches.
    update_counter_move(prev, g1f3);
    update_counter_move(prev, a2a3);
    Move list[MAX_MOVES];
    int n = scored_quiet_moves(game_board, game_squares, list, WHITE, prev, ply);
    ASSERT_EQ(n, 20);
    expect_sorted(list, n);
    EXPECT_EQ(text(list[0]), "g1f3");
    EXPECT_EQ(move_order_score(list[0]), KILLER1_SCORE);
    EXPECT_EQ(text(list[1]), "e2e4");
    EXPECT_EQ(move_order_score(list[1]), KILLER2_SCORE);
    EXPECT_EQ(text(list[2]), "a2a3");
    EXPECT_EQ(move_order_score(list[2]), COUNTER_MOVE_SCORE);
    // Other plies see no killers; the legal list never does.
    n = scored_quiet_moves(game_board, game_squares, list, WHITE, 0, ply + 1);
    EXPECT_EQ(text(list[0]), "b1c3");
    EXPECT_EQ(legal_scores(prev)["g1f3"], 60);
}

TEST_F(MoveGen, CastlingKeepsItsScoreWhenItIsAKiller) {
    set_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    Move castle = pack_move(4, 6, 6, KING, KING, EMPTY, 3);
    update_killers(castle, 500, 0);
    Move list[MAX_MOVES];
    int n = scored_quiet_moves(game_board, game_squares, list, WHITE, 0, 0);
    ASSERT_GE(n, 1);
    EXPECT_EQ(list[0], set_order_score(castle, CASTLE_SCORE));
}

TEST_F(MoveGen, PlacementGainCanBeNegative) {
    set_fen("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1");
    std::map<std::string, int> scores = legal_scores();
    // From e4 (20 + 10) to f6 (10 + 10) and to d2 (5 + 5).
    EXPECT_EQ(scores["e4f6"], (10 + 10) - (20 + 10));
    EXPECT_EQ(scores["e4d2"], (5 + 5) - (20 + 10));
    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, 0);
    expect_sorted(list, n);
    EXPECT_LT(move_order_score(list[n - 1]), 0);
}

// Captures and quiet moves together, less those that leave the king
// attacked, are exactly the legal moves.
TEST_F(MoveGen, CapturesAndQuietMovesCoverTheLegalList) {
    int positions = 0;
    for (const char* fen : SAMPLE_FENS) {
        for (uint64_t seed = 21; seed <= 24; ++seed) {
            set_fen(fen);
            random_game(seed, 60, [&](int side, Move prev) {
                Board board_before = game_board;
                Squares squares_before = game_squares;
                Move legal[MAX_MOVES], captures[MAX_MOVES], quiet[MAX_MOVES];
                int n = classic_legal_moves(game_board, game_squares, legal, side, prev);
                int nc = scored_captures(game_board, game_squares, captures, side, prev);
                int nq = scored_quiet_moves(game_board, game_squares, quiet, side, prev, 0);
                ASSERT_EQ(game_board, board_before);
                ASSERT_EQ(game_squares, squares_before);
                expect_sorted(legal, n);
                expect_sorted(captures, nc);
                expect_sorted(quiet, nq);
                std::vector<Move> expected, pseudo;
                for (int i = 0; i < n; ++i) expected.push_back(legal[i] & MOVE_BODY_MASK);
                for (int i = 0; i < nc + nq; ++i) {
                    Move m = i < nc ? captures[i] : quiet[i - nc];
                    EXPECT_TRUE(move_fits_position(game_board, game_squares, m, side, prev)) << text(m);
                    make_move(game_board, game_squares, m, side, 0, prev);
                    bool legal_move = !in_check(game_board, side);
                    unmake_move(game_board, game_squares, m, side, 0, 0);
                    if (legal_move) pseudo.push_back(m & MOVE_BODY_MASK);
                }
                std::sort(expected.begin(), expected.end());
                std::sort(pseudo.begin(), pseudo.end());
                ASSERT_EQ(pseudo, expected);
                ++positions;
            });
        }
    }
    EXPECT_GT(positions, 500);
}

TEST_F(MoveGen, ListsStopAtTheirCapacity) {
    // Many promoted queens give 261 moves, none of them a capture.
    const char* fens[] = {
        "1Q2QQ1k/Q2Q3Q/Q1Q2Q2/Q5QQ/Q6Q/Q6Q/Q6Q/KQQQQQQ1 w - - 0 1",
        "kqqqqqq1/q6q/q6q/q6q/q5qq/q1q2q2/q2q3q/1q2qq1K b - - 0 1",
    };
    for (const char* fen : fens) {
        set_any_board(fen);
        int side = state.side_to_move;
        Move buffer[MAX_MOVES + 8];
        for (Move& m : buffer) m = 0x5a5a5a5a;
        int n = classic_legal_moves(game_board, game_squares, buffer, side, 0);
        EXPECT_LE(n, MAX_MOVES);
        EXPECT_EQ(n, MAX_MOVES) << fen;
        n = scored_quiet_moves(game_board, game_squares, buffer, side, 0, 0);
        EXPECT_EQ(n, MAX_MOVES) << fen;
        EXPECT_EQ(perft_count(game_board, game_squares, side, 1, 0), 261u);
        for (int i = MAX_MOVES; i < MAX_MOVES + 8; ++i) EXPECT_EQ(buffer[i], 0x5a5a5a5au);
    }
}

TEST_F(MoveGen, PawnsOnTheirFirstOrLastRank) {
    set_any_board("P3k2p/8/8/8/8/8/8/p3K2P w - - 0 1");
    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, 0);
    std::vector<std::string> moves = texts(list, n);
    // The white pawn on h1 steps to h2 (no double step from the first rank);
    // the one on a8 has nowhere to go.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "h1h2"), 1);
    for (const std::string& m : moves) EXPECT_NE(m.substr(0, 2), "a8");
    n = classic_legal_moves(game_board, game_squares, list, BLACK, 0);
    moves = texts(list, n);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "h8h7"), 1);
    for (const std::string& m : moves) EXPECT_NE(m.substr(0, 2), "a1");
}

TEST_F(MoveGen, TableMovesThatDoNotFit) {
    set_fen(START_FEN);
    Move prev = 0;
    // The lambda captures by reference, so later assignments to prev and later set-ups change what
    // it tests.
    auto fits = [&](Move m) { return move_fits_position(game_board, game_squares, m, WHITE, prev); };
    // The rights field is 0 here while the position has all four, and the move still fits, so that
    // field plays no part in the answer.
    EXPECT_TRUE(fits(pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 0)));
    EXPECT_TRUE(fits(pack_move(12, 28, 28, PAWN, PAWN, EMPTY, 0)));
    EXPECT_FALSE(fits(0));
    // Wrong kind, wrong colour, own man on the target, blocked slider.
    EXPECT_FALSE(fits(pack_move(6, 21, 21, BISHOP, BISHOP, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(62, 45, 45, KNIGHT, KNIGHT, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(6, 12, 12, KNIGHT, KNIGHT, PAWN, 0)));
    // The bishop's way from c1 to e3 is blocked by the pawn on d2, and the rook's from a1 to a3 by
    // the pawn on a2.
    EXPECT_FALSE(fits(pack_move(2, 20, 20, BISHOP, BISHOP, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(0, 16, 16, ROOK, ROOK, EMPTY, 0)));
    // Not a knight step; a capture of nothing; a double step over a man.
    EXPECT_FALSE(fits(pack_move(6, 22, 22, KNIGHT, KNIGHT, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(12, 21, 21, PAWN, PAWN, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(6, 21, 21, KNIGHT, KNIGHT, PAWN, 0)));
    // A pawn going from e2 to e3 may not become a knight, as a change of kind belongs to the last
    // rank.
    EXPECT_FALSE(fits(pack_move(12, 20, 20, PAWN, KNIGHT, EMPTY, 0)));
    // Castling through men, and kinds outside the table.
    EXPECT_FALSE(fits(pack_move(4, 6, 6, KING, KING, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(6, 21, 21, EMPTY, EMPTY, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(6, 21, 21, 15, 15, 15, 0)));

    set_fen("4k3/8/8/3pP3/8/8/8/R3K2R w KQ - 0 1");
    Move ep = pack_move(36, 43, 35, PAWN, PAWN, PAWN, 0);
    prev = pack_move(51, 35, 35, PAWN, PAWN, EMPTY, 0);
    EXPECT_TRUE(fits(ep));
    EXPECT_TRUE(fits(pack_move(4, 6, 6, KING, KING, EMPTY, 0)));
    EXPECT_TRUE(fits(pack_move(4, 2, 2, KING, KING, EMPTY, 0)));
    // The squares are those of a castling that fits, but castling takes nothing, so a word naming
    // a captured rook is refused.
    EXPECT_FALSE(fits(pack_move(4, 2, 2, KING, KING, ROOK, 0)));
    prev = 0;
    // The same word that fitted a moment ago fails once the double step is no longer the previous
    // move.
    EXPECT_FALSE(fits(ep));
    // A promotion must be the queen's.
    set_fen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(fits(pack_move(48, 56, 56, PAWN, QUEEN, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(48, 56, 56, PAWN, KNIGHT, EMPTY, 0)));
    EXPECT_FALSE(fits(pack_move(48, 56, 56, PAWN, PAWN, EMPTY, 0)));
}

}  // namespace
