// The game record kept by "usermove", "go", "new" and "setboard": a rejected
// move or position changes nothing, and every move leaves the key equal to
// the full key of the position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/keys.h"
#include "frontend/commands.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/move_legality.h"
#include "frontend/play.h"
#include "frontend/position_text.h"
#include "search/choose_search.h"
#include "search/tt.h"

namespace {

struct GameSnapshot {
    Board board;
    Squares squares;
    int side_to_move;
    int game_ply;
    Move last_move;
    int force_mode;
    int search_started;
    int setboard_en_passant;
    uint64_t key_history[KEY_HISTORY_SIZE];
};

GameSnapshot snapshot() {
    GameSnapshot s{};
    s.board = game_board;
    s.squares = game_squares;
    s.side_to_move = state.side_to_move;
    s.game_ply = state.game_ply;
    s.last_move = state.last_move;
    s.force_mode = state.force_mode;
    s.search_started = state.search_started;
    s.setboard_en_passant = state.setboard_en_passant;
    std::memcpy(s.key_history, state.key_history, sizeof s.key_history);
    return s;
}

void expect_same_game(const GameSnapshot& a, const GameSnapshot& b) {
    EXPECT_EQ(a.board, b.board);
    EXPECT_EQ(a.squares, b.squares);
    EXPECT_EQ(a.side_to_move, b.side_to_move);
    EXPECT_EQ(a.game_ply, b.game_ply);
    EXPECT_EQ(a.last_move, b.last_move);
    EXPECT_EQ(a.force_mode, b.force_mode);
    EXPECT_EQ(a.search_started, b.search_started);
    EXPECT_EQ(a.setboard_en_passant, b.setboard_en_passant);
    EXPECT_EQ(0, std::memcmp(a.key_history, b.key_history, sizeof a.key_history));
}

class Play : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_attack_tables();
        init_leaper_tables();
        state.memory_mb = 1;
        reset_search_memory();
    }
    static void TearDownTestSuite() { tt_free(); }

    void SetUp() override {
        game_board = Board{};
        game_squares = Squares{};
        state.side_to_move = WHITE;
        state.game_ply = 0;
        state.last_move = 0;
        state.force_mode = 0;
        state.search_started = 0;
        state.setboard_en_passant = 64;
        state.max_depth = 2;
        state.time_per_move = 1000000.0;
    }

    // Handles a line and returns what it printed.
    static std::string run(const char* line) {
        ::testing::internal::CaptureStdout();
        dispatch_command(line);
        return ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(Play, RejectedUsermoveChangesNothing) {
    run("new\n");
    run("force\n");
    run("usermove e2e4\n");
    run("usermove d7d5\n");
    state.search_started = 1;  // as after an answered move
    GameSnapshot before = snapshot();

    struct Rejected {
        const char* line;
        const char* reply;
    };
    const Rejected cases[] = {
        {"usermove\n", ""},
        {"usermove    \n", ""},
        {"usermove", ""},
        {"usermove z9z9\n", "Illegal move: z9z9\n"},
        {"usermove e2e4\n", "Illegal move: e2e4\n"},
        {"usermove d5d4\n", "Illegal move: d5d4\n"},
        {"usermove e4e5q\n", "Illegal move: e4e5q\n"},
        {"usermove e1g1\n", "Illegal move: e1g1\n"},
        {"usermove e1e3\n", "Illegal move: e1e3\n"},
        {"usermove f1b5x\n", "Illegal move: f1b5x\n"},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.reply);
        expect_same_game(before, snapshot());
    }
    // The game goes on from where it stood.
    std::string out = run("usermove e4d5\n");
    EXPECT_NE(out.find("#5 ---P----"), std::string::npos) << out;
    EXPECT_EQ(state.game_ply, 3);
}

TEST_F(Play, KeyIsTheFullKeyAfterEveryMove) {
    // The set-up's en passant field is in the key; the first move after it
    // must not leave a stale en passant part behind.
    run("setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n");
    run("force\n");
    const char* moves[] = {"g8f6", "b1c3", "d4c3", "g1f3", "c3b2", "c2c4", "b2a1N"};
    for (const char* mv : moves) {
        std::string line = std::string("usermove ") + mv + "\n";
        run(line.c_str());
        SCOPED_TRACE(mv);
        EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, state.side_to_move, state.last_move));
    }
    EXPECT_EQ(state.game_ply, 7);
    // The moves by "go" as well.
    run("go\n");
    EXPECT_EQ(state.game_ply, 8);
    EXPECT_EQ(game_board[KEY_WORD], compute_key(game_board, state.side_to_move, state.last_move));
}

TEST_F(Play, EnPassantAfterSetboardOnlyOnTheFirstMove) {
    run("setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1\n");
    run("force\n");
    EXPECT_EQ(state.setboard_en_passant, 20);
    run("usermove d4e3\n");
    EXPECT_EQ(state.game_ply, 1);
    EXPECT_EQ(game_squares[20], uint64_t(PAWN));
    EXPECT_EQ(game_squares[28], uint64_t(EMPTY));

    run("setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1\n");
    run("force\n");
    run("usermove e8e7\n");
    run("usermove e1e2\n");
    EXPECT_EQ(run("usermove d4e3\n"), "Illegal move: d4e3\n");
}

TEST_F(Play, SetboardThatIsNoPositionKeepsTheGame) {
    run("new\n");
    run("force\n");
    run("usermove e2e4\n");
    GameSnapshot before = snapshot();
    for (const char* line : {"setboard\n", "setboard garbage\n", "setboard 8/8/8/8/8/8/8/8 w - - 0 1\n",
                             "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\n",
                             "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1\n"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), "tellusererror Illegal position\n");
        expect_same_game(before, snapshot());
    }
}

TEST_F(Play, NothingIsPlayedBeforeAPositionExists) {
    GameSnapshot before = snapshot();
    EXPECT_EQ(run("usermove e2e4\n"), "Illegal move: e2e4\n");
    EXPECT_EQ(run("go\n"), "");
    expect_same_game(before, snapshot());
}

TEST_F(Play, ForceClearsTheAnsweredFlagSoGoPlays) {
    run("new\n");
    std::string reply = run("usermove e2e4\n");
    EXPECT_NE(reply.find("\nmove "), std::string::npos) << reply;
    EXPECT_EQ(state.search_started, 1);
    EXPECT_EQ(state.game_ply, 2);
    EXPECT_EQ(run("go\n"), "");  // straight after an answered move: ignored
    EXPECT_EQ(state.game_ply, 2);
    run("force\n");
    EXPECT_EQ(state.search_started, 0);
    std::string out = run("go\n");
    EXPECT_NE(out.find("move "), std::string::npos) << out;
    EXPECT_EQ(state.game_ply, 3);
    EXPECT_EQ(state.side_to_move, BLACK);
    EXPECT_EQ(state.force_mode, 0);
}

TEST_F(Play, GamesLongerThanTheKeyHistory) {
    run("new\n");
    run("force\n");
    const char* shuffle[] = {"usermove g1f3\n", "usermove g8f6\n", "usermove f3g1\n", "usermove f6g8\n"};
    for (int i = 0; i < 1200; i++) run(shuffle[i % 4]);
    EXPECT_EQ(state.game_ply, 1200);
    state.max_depth = 2;
    std::string out = run("go\n");
    EXPECT_NE(out.find("move "), std::string::npos) << out;
    EXPECT_EQ(state.game_ply, 1201);
}

// Positions before a capture, a pawn move or a loss of castling rights
// cannot occur again: the game record marks the newest such ply, where the
// repetition test stops.
TEST_F(Play, IrreversibleMovesMarkWhereTheRepetitionTestStops) {
    struct Case {
        const char* move;
        bool irreversible;
    };
    const Case cases[] = {
        {"g1f3", false}, {"b8c6", false}, {"e2e4", true},  {"g8f6", false}, {"f1c4", false},
        {"f6e4", true},  // a capture
        {"e1g1", true},  // castling gives up both rights
        {"h8g8", true},  // the rook's move gives up Black's short right
        {"g1h1", false},
        {"a8b8", true},  // ... and the long one
        {"h1g1", false},
        {"b8a8", false},  // no right left to lose
    };
    run("new\n");
    run("force\n");
    EXPECT_EQ(state.irreversible_ply, 0);
    int expected = 0;
    for (const Case& c : cases) {
        std::string line = std::string("usermove ") + c.move + "\n";
        SCOPED_TRACE(c.move);
        ASSERT_EQ(run(line.c_str()).find("Illegal"), std::string::npos);
        if (c.irreversible) expected = state.game_ply;
        EXPECT_EQ(state.irreversible_ply, expected);
    }
    // A new position starts the record afresh.
    run("setboard 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n");
    EXPECT_EQ(state.irreversible_ply, 0);
}

// A game longer than the record (longer than any legal game) goes on: the
// oldest half of its plies is dropped, the newest are kept in order, and the
// search sees the whole depth.
TEST_F(Play, GamesLongerThanTheRecordDropTheirOldestPlies) {
    run("new\n");
    run("force\n");
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < MAX_GAME_PLIES; i++) {
        Move m = legal_move_from_text(shuffle[i % 4], state.side_to_move);
        ASSERT_NE(m, 0u) << i;
        apply_game_move(m);
    }
    ASSERT_EQ(state.game_ply, MAX_GAME_PLIES);
    const uint64_t start_key = state.key_history[0];
    EXPECT_EQ(state.key_history[MAX_GAME_PLIES], start_key);
    apply_game_move(legal_move_from_text("e2e4", WHITE));
    const int kept = MAX_GAME_PLIES - MAX_GAME_PLIES / 2;
    EXPECT_EQ(state.game_ply, kept + 1);
    EXPECT_EQ(state.key_history[kept], start_key);
    EXPECT_EQ(state.key_history[kept - 4], start_key);
    EXPECT_EQ(state.key_history[kept + 1], game_board[KEY_WORD]);
    EXPECT_EQ(state.irreversible_ply, kept + 1);
    EXPECT_EQ(game_squares[28], uint64_t(PAWN));
    // The search runs to its depth as in a short game.
    state.max_depth = 3;
    std::string out = run("go\n");
    EXPECT_NE(out.find("\n3 "), std::string::npos) << out;
    EXPECT_NE(out.find("move "), std::string::npos) << out;
    EXPECT_EQ(state.game_ply, kept + 2);
    // Undo cannot reach back past the dropped plies: it changes nothing.
    const int ply = state.game_ply;
    EXPECT_EQ(run("undo\n"), "");
    EXPECT_EQ(state.game_ply, ply);
}

TEST_F(Play, CommandLoopEndsOnlyOnQuitPerftAndTest) {
    for (const char* line : {"\n", "   \n", "\t\n", "", "xboard\n", "random\n", "white\n", "black\n", "cores 4\n",
                             "otim 100\n", "result 1-0\n", "nonsense\n", "quitx\n", "xquit\n"}) {
        SCOPED_TRACE(line);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(dispatch_command(line), 0);
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(dispatch_command("quit\n"), 1);
    EXPECT_EQ(dispatch_command("  quit  \n"), 1);
}
