// The quiescence search: stand pat, captures, mate in check, time-out.
#include "eval/classic/evaluate.h"
#include "search/classic/quiesce.h"
#include "search/search_threads.h"
#include "search_test_support.h"

namespace {

using search_test::SearchFixture;

class QuiesceTest : public SearchFixture {
protected:
    int stand_pat(int side) {
        int s = evaluate(game_board, game_squares, side, 0);
        return side == BLACK ? -s : s;
    }
    int run(int side, int alpha, int beta, Move prev = 0) {
        return quiesce(game_board, game_squares, side, prev, alpha, beta, 1);
    }
};

// No captures for either side, White not in check.
constexpr const char* QUIET = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

TEST_F(QuiesceTest, QuietPositionStandsPatOrFailsHighAtBetaExactly) {
    setup(QUIET);
    const int s = stand_pat(WHITE);
    struct Case {
        int alpha;
        int beta;
        int expected;
    };
    const Case cases[] = {
        {s - 50, s + 50, s},   // inside the window
        {s + 10, s + 90, s},   // below alpha: still the static score
        {s - 90, s - 10, s - 10},  // at least beta: beta exactly
        {s - 90, s, s},        // equal to beta counts as at least beta
    };
    for (const Case& c : cases) EXPECT_EQ(run(WHITE, c.alpha, c.beta), c.expected) << c.alpha << " " << c.beta;
}

TEST_F(QuiesceTest, CaptureAboveBetaIsReturnedUnchanged) {
    // White's pawn takes the queen; Black then has nothing to capture.
    setup("k7/8/8/3q4/4P3/8/8/K7 w - - 0 1");
    const int s = stand_pat(WHITE);
    Move take = pack_move(28, 35, 35, PAWN, PAWN, QUEEN, 0);
    const uint64_t key = game_board[KEY_WORD];
    make_move(game_board, game_squares, take, WHITE, 1, 0);
    const int after = stand_pat(WHITE);
    unmake_move(game_board, game_squares, take, WHITE, 1, key);
    ASSERT_LT(s + 100, after);
    EXPECT_EQ(run(WHITE, s - 100, s + 100), after);
}

TEST_F(QuiesceTest, CheckmatedSideScoresMatedWhateverTheWindow) {
    setup("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    state.game_ply = 4;
    EXPECT_EQ(run(WHITE, -32000, 32000), -29004);
    EXPECT_EQ(run(WHITE, -100, 100), -29004);
    EXPECT_EQ(run(WHITE, 30000, 31000), -29004);
}

TEST_F(QuiesceTest, InCheckWithoutCapturesGivesTheStaticScore) {
    // The rook e8 checks; White can step aside but capture nothing.
    setup("k3r3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(in_check(game_board, WHITE));
    const int s = stand_pat(WHITE);
    EXPECT_EQ(run(WHITE, s + 100, s + 200), s);
    EXPECT_EQ(run(WHITE, s - 200, s - 100), s);  // no stand-pat cutoff in check
}

TEST_F(QuiesceTest, InCheckCapturesBelowAlphaReturnAlphaAsPassedIn) {
    // The pawn d2 checks and the king can take it; that scores far below
    // the window, and the static score does not raise alpha.
    setup("k7/8/8/8/8/8/3p4/4K3 w - - 0 1");
    ASSERT_TRUE(in_check(game_board, WHITE));
    EXPECT_EQ(run(WHITE, 5000, 6000), 5000);
}

TEST_F(QuiesceTest, OnlyIllegalCapturesGiveTheStandPatScore) {
    struct Case {
        const char* fen;
        bool check;
    };
    const Case cases[] = {
        // The knight d2 is pinned by the bishop a5; Nxf3 is the only capture.
        {"k7/8/8/b7/8/5p2/3N4/4K3 w - - 0 1", false},
        // The rook e2 checks and is guarded by the rook e8.
        {"k3r3/8/8/8/8/8/4r3/4K3 w - - 0 1", true},
    };
    for (const Case& c : cases) {
        setup(c.fen);
        ASSERT_EQ(in_check(game_board, WHITE) != 0, c.check) << c.fen;
        const int s = stand_pat(WHITE);
        EXPECT_EQ(run(WHITE, s + 50, s + 100), s) << c.fen;
        EXPECT_EQ(run(WHITE, s - 100, s + 100), s) << c.fen;
    }
}

TEST_F(QuiesceTest, StoppedSearchReturnsZeroOnlyWhereThereAreCaptures) {
    state.stop_search = 1;
    setup("k7/8/8/3q4/4P3/8/8/K7 w - - 0 1");
    EXPECT_EQ(run(WHITE, -32000, 32000), 0);
    setup(QUIET);
    EXPECT_EQ(run(WHITE, -32000, 32000), stand_pat(WHITE));
    state.stop_search = 0;
}

TEST_F(QuiesceTest, CountsNodesOnlyWithTheFlagAndRestoresThePosition) {
    // White has several captures here (Rxd7, Qxe5, Qxa7).
    setup("1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 w - - 0 1");
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    state.node_count = 0;
    int counted = quiesce(game_board, game_squares, WHITE, 0, -32000, 32000, 1);
    EXPECT_GT(state.node_count, 1u);
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
    state.node_count = 0;
    EXPECT_EQ(quiesce(game_board, game_squares, WHITE, 0, -32000, 32000, 0), counted);
    EXPECT_EQ(state.node_count, 0u);
    EXPECT_EQ(game_board, board_before);
}

// The clock, stubbed through the search's start: moved back by a thousand
// seconds, every clock reading finds the budget used up. Capture trees with
// many queens (seven a side took seconds, eight never ended) then stop at the
// next clock reading, wherever the count of calls between readings stands;
// with time left the same search runs on as before.
TEST_F(QuiesceTest, ACaptureTreeStopsAtTheNextClockReadingOnceTheTimeIsUp) {
    const char* const POSITIONS[] = {
        "rnbqkbnr/qqqqqqq1/8/8/8/8/QQQQQQQ1/RNBQKBNR w - - 0 1",
        "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
    };
    const int COUNTDOWNS[] = {1, 17, CLOCK_CHECK_INTERVAL};
    for (const char* fen : POSITIONS) {
        for (int countdown : COUNTDOWNS) {
            setup(fen);
            const Board board_before = game_board;
            state.stop_search = 0;
            state.node_count = 0;
            state.time_per_move = 0.5;
            state.search_start_ticks = millisecond_clock() - 1000000;
            SearchThread& t = main_search_thread;
            t.placement = placement_score(game_board);
            t.clock_countdown = countdown;
            EXPECT_EQ(quiesce(t, game_board, game_squares, WHITE, 0, -32000, 32000, 1), 0) << fen;
            EXPECT_EQ(state.stop_search, 1) << fen;
            // The reading comes at call `countdown`, which is the last node.
            EXPECT_EQ(state.node_count, uint32_t(countdown)) << fen << " " << countdown;
            EXPECT_EQ(game_board, board_before) << fen;
        }
    }
    // Time left: the stop comes from nothing, and the result is the search's.
    setup("1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 w - - 0 1");
    state.stop_search = 0;
    state.time_per_move = 1000000.0;
    state.search_start_ticks = millisecond_clock();
    state.node_count = 0;
    const int full = run(WHITE, -32000, 32000);
    const uint32_t nodes = state.node_count;
    SearchThread& t = main_search_thread;
    for (int countdown : COUNTDOWNS) {
        state.node_count = 0;
        t.placement = placement_score(game_board);
        t.clock_countdown = countdown;
        EXPECT_EQ(quiesce(t, game_board, game_squares, WHITE, 0, -32000, 32000, 1), full);
        EXPECT_EQ(state.node_count, nodes);
        EXPECT_EQ(state.stop_search, 0);
    }
}

}  // namespace
