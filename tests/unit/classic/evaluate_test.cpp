// The static evaluation: tables, material, the centre table and the two pawn
// terms, from white's point of view.
#include "eval/classic/evaluate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "test_support.h"

namespace {

class Evaluate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    static int score_of(const std::string& fen) {
        set_any_board(fen);
        return static_score(game_board);
    }
};

// The colour mirror: ranks reversed, colours swapped, side to move swapped.
std::string mirrored(const std::string& fen) {
    std::string placement = fen.substr(0, fen.find(' '));
    std::string rest = fen.substr(fen.find(' ') + 1);
    std::string out, rank;
    for (char c : placement + "/") {
        if (c == '/') {
            out = rank + (out.empty() ? "" : "/") + out;
            rank.clear();
        } else {
            rank += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
        }
    }
    return out + (rest[0] == 'w' ? " b" : " w") + " - - 0 1";
}

TEST_F(Evaluate, TablesAsPrinted) {
    EXPECT_EQ(PIECE_VALUE[PAWN], 100);
    EXPECT_EQ(PIECE_VALUE[KNIGHT], 400);
    EXPECT_EQ(PIECE_VALUE[BISHOP], 400);
    EXPECT_EQ(PIECE_VALUE[ROOK], 600);
    EXPECT_EQ(PIECE_VALUE[QUEEN], 1200);
    EXPECT_EQ(PIECE_VALUE[KING], 0);
    // A white pawn on e2 reads row 6 (its own second rank), on e4 row 4.
    EXPECT_EQ(PIECE_SQUARE[PAWN][table_index(WHITE, 12)], -5);
    EXPECT_EQ(PIECE_SQUARE[PAWN][table_index(WHITE, 28)], 8);
    EXPECT_EQ(PIECE_SQUARE[PAWN][table_index(BLACK, 52)], -5);
    EXPECT_EQ(PIECE_SQUARE[PAWN][table_index(WHITE, 48)], 50);
    EXPECT_EQ(PIECE_SQUARE[ROOK][table_index(WHITE, 3)], 5);
    EXPECT_EQ(PIECE_SQUARE[ROOK][table_index(BLACK, 11)], 10);
    EXPECT_EQ(CENTER_BONUS[table_index(WHITE, 48)], 5);
    EXPECT_EQ(CENTER_BONUS[table_index(WHITE, 4)], 5);
    EXPECT_EQ(CENTER_BONUS[table_index(WHITE, 0)], 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(PIECE_SQUARE[KING][i], 0);
        // Every table reads the same from the a-file and from the h-file.
        for (int kind = PAWN; kind <= KING; ++kind) EXPECT_EQ(PIECE_SQUARE[kind][i], PIECE_SQUARE[kind][i ^ 7]);
        EXPECT_EQ(CENTER_BONUS[i], CENTER_BONUS[i ^ 7]);
    }
    EXPECT_EQ(placement_value(KNIGHT, 21, WHITE), 400 + 10 + 10);
}

TEST_F(Evaluate, EdgeCases) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {START_FEN, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 18},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", 197},
        {"4k3/8/8/8/4p3/4P3/8/4K3 w - - 0 1", -13},
        // Three in a row: the front two pay.
        {"4k3/8/8/8/4P3/4P3/4P3/4K3 w - - 0 1", 300 + (8 + 10) + (2 + 5) + (-5 + 5) + 5 - 5 - 20},
        // A pawn two squares behind its own pays nothing.
        {"4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", 200 + (8 + 10) + (-5 + 5) + 5 - 5},
        // Any enemy man in front blocks; an own man does not.
        {"4k3/8/8/8/4n3/4P3/8/4K3 w - - 0 1", (100 + 2 + 5 - 10) - (400 + 20 + 10) + 5 - 5},
        {"4k3/8/8/8/4N3/4P3/8/4K3 w - - 0 1", (100 + 2 + 5) + (400 + 20 + 10) + 5 - 5},
    };
    for (const Case& c : cases) EXPECT_EQ(score_of(c.fen), c.score) << c.fen;
}

TEST_F(Evaluate, ColourMirrorScoresTheNegative) {
    for (const char* fen : SAMPLE_FENS) {
        for (uint64_t seed = 31; seed <= 33; ++seed) {
            set_fen(fen);
            random_game(seed, 40, [](int, Move) {});
            // Rebuild the FEN of the reached position from the board.
            std::string placement;
            for (int rank = 7; rank >= 0; --rank) {
                int gap = 0;
                for (int file = 0; file < 8; ++file) {
                    int s = rank * 8 + file;
                    if (game_squares[s] == EMPTY) {
                        ++gap;
                        continue;
                    }
                    if (gap) placement += char('0' + gap);
                    gap = 0;
                    char letter = " .PNBRQK"[game_squares[s]];
                    placement += (game_board[BLACK] & square_mask[s]) ? char(std::tolower(letter)) : letter;
                }
                if (gap) placement += char('0' + gap);
                if (rank) placement += '/';
            }
            std::string position = placement + " w - - 0 1";
            int score = score_of(position);
            EXPECT_EQ(score_of(mirrored(position)), -score) << position;
        }
    }
}

TEST_F(Evaluate, PawnsOnTheFirstAndLastRank) {
    // Off-board neighbours count as empty: white pawns on e1 and e8, black
    // ones on d8 and d1, each worth 100 + 0 + 5 and paying no pawn term.
    EXPECT_EQ(score_of("k2pP3/8/8/8/8/8/8/K2pP3 w - - 0 1"), 0);
    EXPECT_EQ(score_of("k3P3/8/8/8/8/8/8/K3P3 w - - 0 1"), 210);
    EXPECT_EQ(score_of("k2p4/8/8/8/8/8/8/K2p4 w - - 0 1"), -210);
}

TEST_F(Evaluate, WithoutTheCheckFlagTheScoreIsPlain) {
    // Fool's mate with the in-check flag zero: no mate test is made.
    set_fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 0 3");
    Board before = game_board;
    EXPECT_EQ(evaluate(game_board, game_squares, WHITE, 0), static_score(game_board));
    EXPECT_EQ(game_board, before);
}

}  // namespace
