// The alpha-beta search and internal iterative deepening: repetition, mate
// and stalemate, extensions, pruning, the null move, the table rules, the
// killer and counter updates and the time-out.
#include "board/keys.h"
#include "eval/classic/evaluate.h"
#include "search/choose_search.h"
#include "search/classic/alpha_beta.h"
#include "search/classic/iid.h"
#include "search/classic/move_scores.h"
#include "search/classic/quiesce.h"
#include "search_test_support.h"

namespace {

using search_test::quiet_move;
using search_test::SearchFixture;

// Drives alpha_beta and iid_move directly on small positions and checks the score together with
// the traces a search leaves: table entries, node counts, key history, killers and counters.
// Quiescence and pruned nodes store no table entry, so tt_probe after a run tells whether a node
// was really searched and how deep. Several windows are set relative to static_for, so that a
// pruning margin is met or missed by a known amount. The table and histories are shared state, and
// tests that loop over cases call reset_search_memory first, or one case could answer the next.
class AlphaBetaTest : public SearchFixture {
protected:
    int run(int side, int depth, int ply, Move prev, int alpha, int beta, int null_ok = 1) {
        return alpha_beta(game_board, game_squares, side, depth, ply, prev, alpha, beta, 1, null_ok);
    }
    // evaluate scores from White's side and alpha_beta from the side to move, so Black's value is
    // negated before it is compared with a window.
    int static_for(int side) {
        int s = evaluate(game_board, game_squares, side, 0);
        return side == BLACK ? -s : s;
    }
    uint64_t key() const { return game_board[KEY_WORD]; }
};

// Kings and four pawns each; White just played Kd1-e1.
constexpr const char* PAWNS = "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1";
// A zero word as the previous move stands for a null move, which would bar another one; passing a
// real move avoids that.
const Move PAWNS_PREV = quiet_move(59, 60, KING);
// The same with White a queen up; Black just played Kd8-e8.
constexpr const char* QUEEN_UP = "4k3/pppp4/8/8/8/8/PPPP4/Q3K3 w - - 0 1";
constexpr const char* FOOLS_MATE = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";

TEST_F(AlphaBetaTest, ThirdOccurrenceIsADrawButTheSecondIsNot) {
    struct Case {
        int earlier[2];  // plies holding the same key (-1: none)
        bool draw;
    };
    const Case cases[] = {
        {{2, 0}, true},     // two earlier entries with the same side to move
        {{2, -1}, false},   // the node itself plus one earlier: count 2
        {{3, 1}, false},    // other side to move: not counted
        {{0, -1}, false},
    };
    setup(QUEEN_UP);
    const int ply = 4;
    for (const Case& c : cases) {
        std::memset(state.key_history, 0, sizeof state.key_history);
        reset_search_memory();
        for (int p : c.earlier) {
            if (p >= 0) state.key_history[p] = key();
        }
        int score = run(WHITE, 2, ply, PAWNS_PREV, -32000, 32000);
        if (c.draw) EXPECT_EQ(score, 0);
        else EXPECT_GT(score, 900);
        // The node records its own key at its ply even when it returns the draw.
        EXPECT_EQ(state.key_history[ply], key());
    }
}

// The count stops at the game's last irreversible move: entries before it
// belong to positions that cannot occur again.
TEST_F(AlphaBetaTest, RepetitionCountStopsAtTheLastIrreversibleMove) {
    struct Case {
        int irreversible_ply;
        bool draw;
    };
    // The key stands at plies 2 and 4, and the node at ply 6 counts itself. A limit of 2 still
    // includes the entry at 2, which makes three; a limit of 3 leaves only the one at 4, which
    // makes two; 5 leaves neither.
    const Case cases[] = {{0, true}, {2, true}, {3, false}, {5, false}};
    setup(QUEEN_UP);
    const int ply = 6;
    for (const Case& c : cases) {
        std::memset(state.key_history, 0, sizeof state.key_history);
        reset_search_memory();
        state.key_history[2] = key();
        state.key_history[4] = key();
        state.irreversible_ply = c.irreversible_ply;
        int score = run(WHITE, 2, ply, PAWNS_PREV, -32000, 32000);
        if (c.draw) EXPECT_EQ(score, 0) << c.irreversible_ply;
        else EXPECT_GT(score, 900) << c.irreversible_ply;
    }
    state.irreversible_ply = 0;
}

TEST_F(AlphaBetaTest, CheckmateScoresByGamePlyAndStalemateZeroWithoutStoring) {
    setup(FOOLS_MATE);
    state.game_ply = 10;
    EXPECT_EQ(run(WHITE, 3, 11, quiet_move(59, 31, QUEEN), -32000, 32000), -29010);
    EXPECT_EQ(tt_probe(key()), nullptr);
    // Depth 1 and a one-point window far above the mate score give the same value, so the score is
    // neither clamped to alpha nor tied to the remaining depth.
    EXPECT_EQ(run(WHITE, 1, 11, quiet_move(59, 31, QUEEN), -100, -99), -29010);

    setup("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(run(BLACK, 3, 11, quiet_move(13, 53, QUEEN), -32000, 32000), 0);
    EXPECT_EQ(tt_probe(key()), nullptr);
}

TEST_F(AlphaBetaTest, ChecksAndQueenPromotionsExtendTheHorizonNode) {
    struct Case {
        const char* fen;
        int side;
        Move prev;
        bool extended;
    };
    // From a8 neither the queen nor the knight attacks the king on h7, so in the rows with a king
    // on h7 a check cannot be what extends the node.
    const Case cases[] = {
        // In check at depth 0: searched at depth 1, not by quiesce.
        {"k3r3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, quiet_move(59, 60, ROOK), true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", WHITE, quiet_move(59, 60, KING), false},
        // After a7a8=Q the reply node is one ply deeper; not after a7a8=N
        // and not after a plain queen move.
        {"Q7/7k/8/8/8/8/8/K7 b - - 0 1", BLACK, pack_move(48, 56, 56, PAWN, QUEEN, EMPTY, 0), true},
        {"N7/7k/8/8/8/8/8/K7 b - - 0 1", BLACK, pack_move(48, 56, 56, PAWN, KNIGHT, EMPTY, 0), false},
        {"Q7/7k/8/8/8/8/8/K7 b - - 0 1", BLACK, quiet_move(48, 56, QUEEN), false},
    };
    for (const Case& c : cases) {
        reset_search_memory();
        setup(c.fen);
        // The score is not used. A node handed to quiescence leaves no entry, while an extended
        // one stores itself with depth 1.
        run(c.side, 0, 1, c.prev, -32000, 32000);
        const TtEntry* e = tt_probe(key());
        if (c.extended) {
            ASSERT_NE(e, nullptr) << c.fen;
            EXPECT_EQ(e->depth, 1) << c.fen;
        } else {
            EXPECT_EQ(e, nullptr) << c.fen;
        }
    }
}

TEST_F(AlphaBetaTest, FutilityAtDepthOneReturnsAlphaWithoutSearching) {
    setup("rq2k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // Both alphas below are offsets from this score: 1300 above it prunes and 1100 above it does
    // not, so the depth-1 margin lies between the two.
    const int e = static_for(WHITE);
    state.node_count = 0;
    EXPECT_EQ(run(WHITE, 1, 1, PAWNS_PREV, e + 1300, e + 1400), e + 1300);  // PV windows too
    EXPECT_EQ(state.node_count, 1u);
    EXPECT_EQ(tt_probe(key()), nullptr);

    // 1100 below alpha: searched, and the node is stored.
    state.node_count = 0;
    EXPECT_EQ(run(WHITE, 1, 1, PAWNS_PREV, e + 1100, e + 1400), e + 1100);
    // Both runs return alpha, so the score cannot tell pruning from searching; the node count and
    // the table entry can.
    EXPECT_GT(state.node_count, 1u);
    EXPECT_NE(tt_probe(key()), nullptr);
}

TEST_F(AlphaBetaTest, RazoringReturnsTheQuiescenceScoreBelowBeta) {
    setup("rq2k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const int e = static_for(WHITE);
    const int beta = e + 1250;
    const int q = quiesce(game_board, game_squares, WHITE, PAWNS_PREV, beta - 1, beta, 1);
    ASSERT_LT(q, beta);
    EXPECT_EQ(run(WHITE, 2, 1, PAWNS_PREV, beta - 1, beta), q);
    // The exact quiescence score with no entry stored means that the node ended there, without
    // trying its moves at depth 2.
    EXPECT_EQ(tt_probe(key()), nullptr);
    // A PV node does not razor.
    run(WHITE, 2, 1, PAWNS_PREV, beta - 100, beta);
    // The window is now 100 points wide instead of one, which makes this a PV node, and the entry
    // shows that it was searched.
    EXPECT_NE(tt_probe(key()), nullptr);
}

TEST_F(AlphaBetaTest, RazoringSearchesOnWhenQuiescenceReachesBeta) {
    // The black queen hangs to the pawn: the static score is far below beta
    // but the capture lifts the quiescence score above it.
    setup("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int e = static_for(WHITE);
    const int beta = e + 1201;
    ASSERT_GE(quiesce(game_board, game_squares, WHITE, PAWNS_PREV, beta - 1, beta, 1), beta);
    EXPECT_GE(run(WHITE, 3, 1, PAWNS_PREV, beta - 1, beta), beta);
    const TtEntry* entry = tt_probe(key());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bound, BOUND_LOWER);
    // Returning the quiescence score would have stored nothing, so an entry with the full depth 3
    // shows that the moves were searched.
    EXPECT_EQ(entry->depth, 3);
}

// The null child is observed only through the table: its key is worked out beforehand and looked
// up after the run, and the depth stored there is the depth it was searched at. This works because
// each null depth expected here is at least 1, and a child left to quiescence would store nothing.
TEST_F(AlphaBetaTest, NullMoveOnlyWhereItsConditionsHold) {
    struct Case {
        const char* name;
        const char* fen;
        int depth;
        Move prev;
        int alpha;
        int beta;
        int null_ok;
        int null_depth;  // depth of the null child, 0 when none is searched
    };
    const char* ROOK_CHECK = "4k3/ppp5/8/8/8/8/PPPP4/4R1K1 b - - 0 1";
    // The king counts as a man, so one pawn beside it makes two, which rules the null move out,
    // and two pawns make three, which allows it.
    const char* TWO_MEN = "4k3/p7/8/8/8/8/PPPP4/4K3 b - - 0 1";
    const char* THREE_MEN = "4k3/pp6/8/8/8/8/PPPP4/4K3 b - - 0 1";
    const char* BLACK_PAWNS = "4k3/pppp4/8/8/8/8/PPPP4/4K3 b - - 0 1";
    const Move prev = quiet_move(3, 4, KING);
    // In the rows that allow a null move, the child's depth is half the node's depth less one, but
    // at least 1: depth 8 gives 3, depth 7 gives 2 with the half rounded down, and depth 3 gives
    // 1.
    const Case cases[] = {
        {"depth 3", BLACK_PAWNS, 3, prev, -1, 0, 1, 1},
        {"depth 4", BLACK_PAWNS, 4, prev, -1, 0, 1, 1},
        {"depth 6", BLACK_PAWNS, 6, prev, -1, 0, 1, 2},
        {"depth 7", BLACK_PAWNS, 7, prev, -1, 0, 1, 2},
        {"depth 8", BLACK_PAWNS, 8, prev, -1, 0, 1, 3},
        {"depth 2", BLACK_PAWNS, 2, prev, -1, 0, 1, 0},
        {"after a null move", BLACK_PAWNS, 4, 0, -1, 0, 1, 0},
        {"null_ok 0", BLACK_PAWNS, 4, prev, -1, 0, 0, 0},
        {"PV node", BLACK_PAWNS, 4, prev, -100, 100, 1, 0},
        {"beta at the mate score", BLACK_PAWNS, 4, prev, 28999, 29000, 1, 0},
        {"beta just below it", BLACK_PAWNS, 4, prev, 28998, 28999, 1, 1},
        {"in check", ROOK_CHECK, 4, prev, -1, 0, 1, 0},
        {"two black men", TWO_MEN, 4, prev, -1, 0, 1, 0},
        {"three black men", THREE_MEN, 4, prev, -1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        reset_search_memory();
        std::memset(state.key_history, 0, sizeof state.key_history);
        setup(c.fen);
        // The key after passing is worked out on a copy, so that the search still starts from the
        // untouched position.
        Board passed = game_board;
        null_move_key(passed, BLACK, c.prev);
        const uint64_t null_key = passed[KEY_WORD];
        run(BLACK, c.depth, 1, c.prev, c.alpha, c.beta, c.null_ok);
        const TtEntry* e = tt_probe(null_key);
        if (c.null_depth == 0) {
            EXPECT_EQ(e, nullptr) << c.name;
        } else {
            ASSERT_NE(e, nullptr) << c.name;
            EXPECT_EQ(e->depth, c.null_depth) << c.name;
        }
    }
}

TEST_F(AlphaBetaTest, NullMoveFailHighIsVerifiedSixPliesShallower) {
    struct Case {
        int depth;
        int verify_depth;
    };
    // The verification searches the same position, so its entry lies under the node's own key with
    // six plies taken off: 7 gives 1, 8 gives 2 and 9 gives 3.
    const Case cases[] = {{7, 1}, {8, 2}, {9, 3}};
    for (const Case& c : cases) {
        reset_search_memory();
        setup(QUEEN_UP);
        int score = run(WHITE, c.depth, 1, PAWNS_PREV, -1, 0);
        EXPECT_GE(score, 0);
        // The node returned the verification's result, which stored last.
        const TtEntry* e = tt_probe(key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->depth, c.verify_depth) << c.depth;
        EXPECT_EQ(e->score, score);
        EXPECT_EQ(e->bound, BOUND_LOWER);
    }
}

TEST_F(AlphaBetaTest, QuietCutoffUpdatesKillerAndCounterCapturesDoNot) {
    struct Case {
        const char* name;
        const char* fen;
        bool capture;
        bool killer;  // recorded only with a score above zero
    };
    const Case cases[] = {
        {"quiet, positive", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNB1KB1R b KQkq - 1 1", false, true},
        {"quiet, negative", "rnb1kbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1", false, false},
        {"capture", "rnbqkbnr/pppppppp/2Q5/8/8/5N2/PPPPPPPP/RNB1KB1R b KQkq - 1 1", true, false},
    };
    // The knight goes from g1 (6) to f3 (21), and those two squares index counter_moves below.
    const Move prev = pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 15);
    const int ply = 1;
    for (const Case& c : cases) {
        // The first two cases fill the counter slot that the capture case expects to find empty,
        // so the reset has to clear it.
        reset_search_memory();
        setup(c.fen);
        int score = run(BLACK, 1, ply, prev, -5001, -5000);
        ASSERT_GE(score, -5000) << c.name;
        const TtEntry* e = tt_probe(key());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->bound, BOUND_LOWER) << c.name;
        EXPECT_EQ(e->score, score) << c.name;
        EXPECT_EQ(e->depth, 1) << c.name;
        EXPECT_EQ(move_captured(e->move) != EMPTY, c.capture) << c.name;
        if (c.capture) {
            EXPECT_EQ(counter_moves[6][21], 0u) << c.name;
            EXPECT_EQ(killer_moves[ply][0], 0u) << c.name;
            continue;
        }
        // The counter is recorded whatever the sign of the score, unlike the killer.
        EXPECT_EQ(counter_moves[6][21], e->move) << c.name;
        if (c.killer) {
            // A killer word carries its score beside the move, so the move is compared through the
            // core mask.
            EXPECT_EQ(killer_moves[ply][0] & MOVE_CORE_MASK, e->move) << c.name;
            EXPECT_EQ(move_order_score(killer_moves[ply][0]), score) << c.name;
        } else {
            EXPECT_LE(score, 0) << c.name;
            EXPECT_EQ(killer_moves[ply][0], 0u) << c.name;
        }
        EXPECT_EQ(killer_moves[ply][1], 0u) << c.name;
    }
}

// Quiet moves at depth 2 of a null-window node are first searched at depth
// 0 (quiescence, which stores nothing) unless they give check; a PV node
// searches every one at depth 1, and each such child stores its entry.
TEST_F(AlphaBetaTest, QuietMovesNearTheLeavesAreReducedOnlyInNullWindowNodes) {
    const char* fen = "4k3/pppp4/8/8/8/8/PPPP4/4K2R w - - 0 1";
    setup(fen);
    const int e = static_for(WHITE);
    Move quiet[MAX_MOVES];
    const int n = gen_quiet_moves(game_board, game_squares, quiet, WHITE, PAWNS_PREV);
    ASSERT_GT(n, 10);
    Move captures[MAX_MOVES];
    ASSERT_EQ(gen_captures(game_board, game_squares, captures, WHITE, PAWNS_PREV), 0);
    for (bool pv : {false, true}) {
        reset_search_memory();
        setup(fen);
        // A cutoff would leave later moves without a child entry, so the window lies 500 above the
        // static score, which the quiet moves here should not reach. It stays well below the 1250
        // at which the razoring test sees a depth-2 node end early.
        const int alpha = e + 500;
        run(WHITE, 2, 1, PAWNS_PREV, alpha, pv ? alpha + 100 : alpha + 1);
        int checks = 0;
        for (int i = 0; i < n; i++) {
            const uint64_t key_before = key();
            make_move(game_board, game_squares, quiet[i], WHITE, 1, PAWNS_PREV);
            const bool legal = !in_check(game_board, WHITE);
            const bool gives_check = in_check(game_board, BLACK);
            // The key is the child's only while the move is made, so the lookup must come before
            // unmake_move.
            const TtEntry* child = tt_probe(key());
            unmake_move(game_board, game_squares, quiet[i], WHITE, 1, key_before);
            // A move that leaves White's king in check has no child to look for. The test follows
            // unmake_move so that the board is restored on this path too.
            if (!legal) continue;
            checks += gives_check;
            const std::string move = search_test::text_of(quiet[i]);
            if (pv || gives_check) EXPECT_NE(child, nullptr) << move << " pv " << pv;
            else EXPECT_EQ(child, nullptr) << move;
        }
        EXPECT_EQ(checks, 1);  // h1h8
    }
}

TEST_F(AlphaBetaTest, TableEntriesNarrowTheWindowByTheirBound) {
    setup(PAWNS);
    const int baseline = run(WHITE, 3, 1, PAWNS_PREV, -100, 100);
    // The node count is kept as well as the score, because an entry too shallow to use must leave
    // both unchanged.
    const uint32_t baseline_nodes = state.node_count;
    struct Case {
        int bound;
        int score;
        int depth;
        int expected;  // 9999: the plain search result
    };
    // The node is searched at depth 3 with the window -100 to 100. A usable score at or above beta
    // comes back as it is, 500 or 300; one at or below alpha comes back as alpha, so -500 gives
    // -100; an exact 42 lies inside and is returned. Entries of depth 2 or 0 are shallower than 3
    // and are ignored.
    const Case cases[] = {
        {BOUND_LOWER, 500, 5, 500},  {BOUND_UPPER, -500, 5, -100}, {BOUND_EXACT, 42, 3, 42},
        {BOUND_EXACT, 300, 3, 300},  {BOUND_EXACT, -300, 4, -100}, {BOUND_LOWER, 500, 2, 9999},
        {BOUND_UPPER, -500, 2, 9999}, {BOUND_EXACT, 42, 0, 9999},
    };
    for (const Case& c : cases) {
        reset_search_memory();
        setup(PAWNS);
        tt_store(key(), 0, c.score, c.bound, c.depth, 1);
        state.node_count = 0;
        int score = run(WHITE, 3, 1, PAWNS_PREV, -100, 100);
        if (c.expected == 9999) {
            EXPECT_EQ(score, baseline) << c.bound << " " << c.score << " " << c.depth;
            EXPECT_EQ(state.node_count, baseline_nodes) << c.bound << " " << c.score << " " << c.depth;
        } else {
            EXPECT_EQ(score, c.expected) << c.bound << " " << c.score << " " << c.depth;
            EXPECT_EQ(state.node_count, 1u);
        }
    }
}

TEST_F(AlphaBetaTest, UpperBoundMovesAndMovesThatDoNotFitAreNotPlayed) {
    setup(PAWNS);
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    const int baseline = run(WHITE, 3, 1, PAWNS_PREV, -100, 100);
    const uint32_t baseline_nodes = state.node_count;

    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, PAWNS_PREV);
    ASSERT_GT(n, 2);
    // In this position e3 (20) is empty, and no king goes from e1 (4) to e5 (36). The legal
    // candidate is the last of the list, so trying it first would change the move order, which the
    // node count can reveal.
    const Move candidates[] = {
        list[n - 1],                                     // legal, but from an upper bound
        pack_move(20, 28, 28, QUEEN, QUEEN, EMPTY, 0),  // from an empty square
        pack_move(4, 36, 36, KING, KING, EMPTY, 0),     // not a king step
    };
    for (int i = 0; i < 3; i++) {
        reset_search_memory();
        setup(PAWNS);
        // Depth 0 is too shallow for the stored score to be used at depth 3, so only the stored
        // move could influence the run.
        tt_store(key(), candidates[i], 0, i == 0 ? BOUND_UPPER : BOUND_EXACT, 0, 1);
        state.node_count = 0;
        EXPECT_EQ(run(WHITE, 3, 1, PAWNS_PREV, -100, 100), baseline) << i;
        EXPECT_EQ(state.node_count, baseline_nodes) << i;
        EXPECT_EQ(game_board, board_before) << i;
        EXPECT_EQ(game_squares, squares_before) << i;
    }
}

TEST_F(AlphaBetaTest, TimeOutStopsAtOnceAndStoresNothing) {
    setup(PAWNS);
    state.time_per_move = 0;
    EXPECT_EQ(run(WHITE, 5, 1, PAWNS_PREV, -32000, 32000), 0);
    EXPECT_EQ(state.stop_search, 1);
    EXPECT_EQ(tt_probe(key()), nullptr);
    // A time budget of zero is used up from the start, and the search must notice this before it
    // counts a node.
    EXPECT_EQ(state.node_count, 0u);
}

TEST_F(AlphaBetaTest, PliesAtTheEndOfTheHistoryFallIntoQuiescence) {
    setup("1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1");
    const int last = KEY_HISTORY_SIZE - 1;
    const int q = quiesce(game_board, game_squares, BLACK, 0, -32000, 32000, 1);
    state.node_count = 0;
    // The requested depth 4 has no effect at the last ply: the result equals quiescence with the
    // same window.
    EXPECT_EQ(run(BLACK, 4, last, 0, -32000, 32000), q);
    EXPECT_EQ(state.key_history[last], 0u);
    EXPECT_EQ(tt_probe(key()), nullptr);
    // One ply earlier the node is searched and recorded as usual.
    run(BLACK, 2, last - 1, 0, -32000, 32000);
    EXPECT_EQ(state.key_history[last - 1], key());
    // The children of this run stand at the last ply and go to quiescence, so the final slot stays
    // empty.
    EXPECT_EQ(state.key_history[last], 0u);
}

TEST_F(AlphaBetaTest, DeepSearchLeavesThePositionAsItWas) {
    setup("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    run(WHITE, 5, 1, PAWNS_PREV, -32000, 32000);
    // Both the board and the square array must be back at their starting values, which requires
    // make_move and unmake_move to be paired on each path out of a node, cutoffs included.
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
}

class IidTest : public AlphaBetaTest {};

// A zero move word means no recommendation. A single legal move leaves nothing to choose, and with
// alpha at 5000 no move in this pawn ending can beat it.
TEST_F(IidTest, NoRecommendationForASingleMoveOrWhenNothingBeatsAlpha) {
    setup_any("r3R2k/6pp/8/8/8/8/8/K7 b - - 0 1");  // only Rxe8
    EXPECT_EQ(iid_move(game_board, game_squares, BLACK, 2, 1, 0, -32000, 32000), 0u);
    setup(PAWNS);
    EXPECT_EQ(iid_move(game_board, game_squares, WHITE, 2, 1, PAWNS_PREV, 5000, 6000), 0u);
}

TEST_F(IidTest, ReturnsTheFirstMoveThatReachesBetaWithoutCountingNodes) {
    setup(PAWNS);
    const Board board_before = game_board;
    Move list[MAX_MOVES];
    const int n = classic_legal_moves(game_board, game_squares, list, WHITE, PAWNS_PREV);
    ASSERT_GT(n, 1);
    state.node_count = 0;
    // With beta at -5000 the first move already reaches it, so the answer must be the head of the
    // list; this ties iid_move to the order that classic_legal_moves gives.
    EXPECT_EQ(iid_move(game_board, game_squares, WHITE, 2, 1, PAWNS_PREV, -6000, -5000), list[0]);
    EXPECT_EQ(state.node_count, 0u);
    // A full pass returns the best of the moves above alpha, unchanged
    // from the list.
    Move best = iid_move(game_board, game_squares, WHITE, 2, 1, PAWNS_PREV, -32000, 32000);
    bool in_list = false;
    // Whole words are compared, so a move returned with a changed ordering score would not be
    // found.
    for (int i = 0; i < n; i++) in_list = in_list || list[i] == best;
    EXPECT_TRUE(in_list);
    EXPECT_EQ(state.node_count, 0u);
    EXPECT_EQ(game_board, board_before);
}

}  // namespace
