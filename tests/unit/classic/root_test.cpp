// The frozen search's root: book first, iterative deepening, thinking lines
// and the move and score it leaves.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "book/book.h"
#include "search/choose_search.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/root.h"
#include "search_test_support.h"

namespace {

using search_test::SearchFixture;
using search_test::text_of;

// The newline is part of the constant, while lines_of strips it, so tests that compare a split
// line add it back.
constexpr const char* HEADER = "depth score time nodes move\n";

class RootTest : public SearchFixture {
protected:
    // The base set-up runs first so that it cannot overwrite the ply. The value 40 also enters the
    // mate score that the tests expect.
    void SetUp() override {
        SearchFixture::SetUp();
        // Past the book's plies unless a test says otherwise.
        state.game_ply = 40;
    }
    // Side to move and previous move come from the shared state, so a position must be set up
    // before this is called. The output string is replaced on each call, not appended to.
    Move search(int depth, std::string& output) {
        testing::internal::CaptureStdout();
        Move m = search_move(game_board, game_squares, state.side_to_move, depth, state.last_move);
        output = testing::internal::GetCapturedStdout();
        return m;
    }
    // Gives the first move in generation order, or 0 when there is none. Tests compare against it
    // where no iteration gets to choose a move.
    Move first_legal() {
        Move list[MAX_MOVES];
        int n = classic_legal_moves(game_board, game_squares, list, state.side_to_move, state.last_move);
        return n > 0 ? list[0] : 0;
    }
    // A final newline yields no empty last element, so lines.back() is the last line printed.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Ra8 is mate in one, because the black king is shut in by its own pawns.
constexpr const char* BACK_RANK = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

TEST_F(RootTest, DepthZeroPrintsTheHeaderOnlyAndReturnsTheFirstMove) {
    setup(BACK_RANK);
    std::string out;
    Move m = search(0, out);
    EXPECT_EQ(out, HEADER);
    EXPECT_TRUE(search_test::same_move(m, first_legal()));
    // With no iteration run, the score is left at the bottom of the window; the time-out in the
    // next test leaves 0 instead.
    EXPECT_EQ(state.last_score, -32000);
}

TEST_F(RootTest, NoTimeGivesTheFirstMoveAndScoreZero) {
    setup(BACK_RANK);
    state.time_per_move = 0;
    std::string out;
    Move m = search(5, out);
    EXPECT_EQ(out, HEADER);
    EXPECT_TRUE(search_test::same_move(m, first_legal()));
    EXPECT_EQ(state.last_score, 0);
}

TEST_F(RootTest, TableMoveOfAnExactOrLowerEntryIsSearchedFirst) {
    setup("4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1");
    Move list[MAX_MOVES];
    int n = classic_legal_moves(game_board, game_squares, list, WHITE, 0);
    ASSERT_GT(n, 3);
    // The last generated move is stored, so getting it back cannot be a result of generation
    // order. The check on n above ensures that it differs from list[0].
    const Move table_move = list[n - 1];
    struct Case {
        int bound;
        bool used;
    };
    // An upper-bound entry must not change the order, so that case expects the first generated
    // move.
    const Case cases[] = {{BOUND_EXACT, true}, {BOUND_LOWER, true}, {BOUND_UPPER, false}};
    for (const Case& c : cases) {
        // Clearing the memory keeps the entry of one case from deciding the next.
        reset_search_memory();
        state.stop_search = 0;  // left set by the time-out of the case before
        tt_store(game_board[KEY_WORD], table_move, 0, c.bound, 0, 0);
        ASSERT_NE(tt_probe(game_board[KEY_WORD]), nullptr);
        // With no time to search, the root returns the move at the head of its list, which shows
        // the ordering without any influence from scores.
        state.time_per_move = 0;
        std::string out;
        Move m = search(3, out);
        Move expected = c.used ? table_move : list[0];
        EXPECT_TRUE(search_test::same_move(m, expected)) << c.bound;
        EXPECT_EQ(move_castle_before(m), int(game_board[CASTLE_WORD] & 15));
    }
}

TEST_F(RootTest, NoLegalMovePrintsNothingAndKeepsTheScore) {
    setup("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    // An arbitrary marker: finding it unchanged afterwards shows that the root left the score
    // alone.
    state.last_score = 1234;
    std::string out;
    EXPECT_EQ(search(4, out), 0u);
    EXPECT_EQ(out, "");
    EXPECT_EQ(state.last_score, 1234);
}

TEST_F(RootTest, FindsTheMateAndScoresItByTheGamePly) {
    setup(BACK_RANK);
    const Board board_before = game_board;
    const Squares squares_before = game_squares;
    std::string out;
    Move m = search(3, out);
    EXPECT_EQ(text_of(m), "a1a8");
    EXPECT_EQ(move_castle_before(m), 0);
    // The mated side scores -(29000 + game_ply), and with the ply set to 40 White gets 29040. The
    // move that mates does not add to the ply.
    EXPECT_EQ(state.last_score, 29040);
    EXPECT_EQ(game_board, board_before);
    EXPECT_EQ(game_squares, squares_before);
    std::vector<std::string> lines = lines_of(out);
    // The header plus at least one line for each of the three depths.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front() + "\n", HEADER);
    EXPECT_EQ(lines.back().substr(0, 8), "3 29040 ");
}

TEST_F(RootTest, ThinkingLinesHaveFourNumbersAndAMove) {
    setup("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    std::string out;
    Move m = search(6, out);
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0] + "\n", HEADER);
    // The score may be negative, and the move may end in a promotion letter.
    const std::regex line_form("(\\d+) (-?\\d+) (\\d+) (\\d+) ([a-h][1-8][a-h][1-8][qrbn]?)");
    int iteration = 0;
    int iteration_best = -32000;
    unsigned long nodes = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        std::smatch f;
        ASSERT_TRUE(std::regex_match(lines[i], f, line_form)) << lines[i];
        int w = std::stoi(f[1]);
        int score = std::stoi(f[2]);
        // Iterations come in order; within one the printed best never falls.
        ASSERT_GE(w, iteration) << lines[i];
        // A new depth starts its own best score, so a drop from one depth to the next is allowed.
        // The node count is not reset here, because it runs on through all depths.
        if (w > iteration) {
            iteration = w;
            iteration_best = -32000;
        }
        EXPECT_GE(score, iteration_best) << lines[i];
        iteration_best = score;
        EXPECT_GE(std::stoul(f[4]), nodes) << lines[i];
        nodes = std::stoul(f[4]);
    }
    EXPECT_EQ(iteration, 6);
    EXPECT_EQ(lines.back().substr(lines.back().rfind(' ') + 1), text_of(m));
    // The last line must carry the final total, so no node may be counted after it is printed.
    EXPECT_EQ(nodes, state.node_count);
}

TEST_F(RootTest, ASingleLegalMoveIsStillSearchedToTheDepthLimit) {
    setup_any("r3R2k/6pp/8/8/8/8/8/K7 b - - 0 1");
    std::string out;
    Move m = search(3, out);
    EXPECT_EQ(text_of(m), "a8e8");
    std::vector<std::string> lines = lines_of(out);
    // With one root move, each depth prints exactly one line. The header takes index 0, so the
    // line index below equals the depth.
    ASSERT_EQ(lines.size(), 4u);
    for (int w = 1; w <= 3; w++) EXPECT_EQ(lines[w].substr(0, 2), std::to_string(w) + " ");
}

// One Polyglot entry for the initial position: e2e4.
class RootBookTest : public RootTest {
protected:
    // mkdtemp writes the generated name over the X characters, so this must be a writable array;
    // TearDown uses the result to remove the directory.
    char directory[64] = "/tmp/orvel-root-book-XXXXXX";
    char previous[4096] = {};
    void SetUp() override {
        RootTest::SetUp();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_NE(mkdtemp(directory), nullptr);
        ASSERT_EQ(chdir(directory), 0);
        const unsigned char entry[16] = {0x46, 0x3b, 0x96, 0x18, 0x16, 0x91, 0xfc, 0x9c,
                                         0x03, 0x1c, 0x00, 0x01, 0, 0, 0, 0};
        std::FILE* f = std::fopen("book.bin", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(entry, 1, sizeof entry, f);
        std::fclose(f);
        // The file must be closed before this point so that its bytes are on disk. Reopening then
        // replaces whatever book was open before with the one in the temporary directory.
        close_book();
        open_book();
        setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    // The order matters: rmdir needs an empty directory, so the book file goes first. The book is
    // reopened after returning to the previous directory, so later tests do not keep using the
    // temporary one.
    void TearDown() override {
        close_book();
        std::remove("book.bin");
        EXPECT_EQ(chdir(previous), 0);
        rmdir(directory);
        open_book();
        RootTest::TearDown();
    }
};

TEST_F(RootBookTest, BookMoveIsReturnedAtOnceUpToPly32) {
    // Both ends of the range in which the book is asked.
    for (int ply : {0, 32}) {
        state.game_ply = ply;
        state.last_score = 77;
        std::string out;
        Move m = search(4, out);
        EXPECT_EQ(text_of(m), "e2e4") << ply;
        EXPECT_EQ(move_piece(m), PAWN);
        // All four castling rights were still held before the move, hence 15.
        EXPECT_EQ(move_castle_before(m), 15);
        EXPECT_EQ(out.find(HEADER), std::string::npos) << out;
        EXPECT_EQ(state.last_score, 77);
    }
}

TEST_F(RootBookTest, BookIsNotAskedAfterPly32) {
    // The position still matches the book entry, so the ply alone keeps the book from answering.
    // Depth 1 is enough to make the header appear.
    state.game_ply = 33;
    std::string out;
    search(1, out);
    EXPECT_EQ(out.substr(0, std::string(HEADER).size()), HEADER);
}

}  // namespace
