// Node counts are 64 bits wide where the search counts them and where the
// thinking lines, the UCI info lines and stat01 print them: nothing wraps at
// 2^32.
#include <string>

#include "frontend/move_legality.h"
#include "frontend/search_output.h"
#include "frontend/uci.h"
#include "search/classic/alpha_beta.h"
#include "search/root.h"
#include "search_test_support.h"

namespace {

using search_test::SearchFixture;

// The value lies above 2^32 = 4294967296, so a count cut to 32 bits anywhere on the way would
// print as 705032704 and the text searches below would miss it.
constexpr uint64_t PAST_32_BITS = 5000000000ULL;

class NodeCountTest : public SearchFixture {};

TEST_F(NodeCountTest, TheSearchCountsOnPast32Bits) {
    setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // The counter starts at 4294967285, so the search has to add at least eleven nodes to pass
    // 0xffffffff. A 32-bit counter would wrap to a small number and fail the comparison.
    state.node_count = 0xffffffffULL - 10;
    alpha_beta(game_board, game_squares, WHITE, 3, 1, 0, -32000, 32000, 1, 1);
    EXPECT_GT(state.node_count, 0xffffffffULL);
}

TEST_F(NodeCountTest, ThinkingLinesPrintTheWholeCount) {
    setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Move best = legal_move_from_text("f1b5", WHITE);
    ASSERT_NE(best, 0u);
    struct Case {
        int mode;
        bool completed;
        const char* expected;
    };
    // In print mode the fields are depth, score, time, nodes and move, and the line must be the
    // same whether or not the iteration completed. The UCI case checks just the nodes field.
    const Case cases[] = {
        {SEARCH_OUTPUT_PRINT, true, "3 25 0 5000000000 f1b5"},
        {SEARCH_OUTPUT_PRINT, false, "3 25 0 5000000000 f1b5"},
        {SEARCH_OUTPUT_UCI, false, "nodes 5000000000 "},
    };
    for (const Case& c : cases) {
        begin_search_output(c.mode);
        // Zero elapsed time fixes the third printed field at 0.
        state.elapsed_time = 0;
        testing::internal::CaptureStdout();
        if (c.mode == SEARCH_OUTPUT_UCI) {
            report_uci_iteration(3, 25, PAST_32_BITS, best, c.completed);
        } else {
            report_iteration(3, 25, PAST_32_BITS, best, c.completed);
        }
        std::string out = testing::internal::GetCapturedStdout();
        end_search_output();
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }

    // The progress line of a UCI search two seconds old.
    state.node_count = PAST_32_BITS;
    root_progress = {3, 1, 20, best};
    report_uci_progress(true);
    // Moving the start back two seconds gives 5000000000 / 2 = 2500000000 nodes per second. The
    // test compares just the leading digit 2, which still holds if the call comes a few
    // milliseconds late.
    state.search_start_ticks = millisecond_clock() - 2000;
    testing::internal::CaptureStdout();
    report_uci_progress(false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" nodes 5000000000 nps 2"), std::string::npos) << out;
}

}  // namespace
