// The opponent's moves are judged by the rules of chess: every move the
// engine's own generator makes is accepted as the same word, and beyond those
// only under-promotions and castlings with an attacked rook or b-square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/engine_state.h"
#include "frontend/move_legality.h"
#include "frontend/position_text.h"
#include "test_support.h"

namespace {

class MoveLegality : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_attack_tables();
        init_leaper_tables();
    }

    // Sets up a position with no previous move; ep is the set-up's en passant
    // square as the front end keeps it (64 for none). Boards that "setboard"
    // refuses are set up as well: the rules must hold on any board.
    static void set_position(const std::string& fen, int ep = 64) {
        set_any_board(fen);
        state.game_ply = 0;
        state.last_move = 0;
        state.setboard_en_passant = ep;
    }

    // Plays a move that must be legal, as the game record does.
    static void play(const char* text) {
        Move m = legal_move_from_text(text, state.side_to_move);
        ASSERT_NE(m, 0u) << text;
        make_move(game_board, game_squares, m, state.side_to_move, 1, state.last_move);
        state.last_move = m;
        state.side_to_move = !state.side_to_move;
        state.game_ply += 1;
        state.setboard_en_passant = 64;
    }
};

struct LegalityCase {
    const char* fen;
    const char* setup_moves;  // blank-separated, played first
    const char* text;
    bool legal;
};

// Squares: a1 = 0 ... h8 = 63.
constexpr LegalityCase CASES[] = {
    // Promotions: any of the four kinds, either letter case; a pawn may not
    // reach the last rank without one, and nothing else may carry one.
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8q", true},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8n", true},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8r", true},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8B", true},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8", false},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8k", false},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8p", false},
    {"7k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7a8qq", false},
    {"1r5k/P7/8/8/8/8/8/K7 w - - 0 1", "", "a7b8n", true},
    {"k7/8/8/8/8/8/p7/7K b - - 0 1", "", "a2a1r", true},
    {"k7/8/8/8/8/8/p7/7K b - - 0 1", "", "a2a1", false},
    {"", "", "e2e4q", false},
    {"", "", "g1f3n", false},
    // Castling by the rules of chess.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", "e1g1", true},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", "e1c1", true},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", "e8g8", true},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", "e8c8", true},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", "e1g1", false},
    {"b3k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", true},    // rook square h1 attacked
    {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", true},   // b1 attacked
    {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", false},   // f1 attacked
    {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", true},
    {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", false},  // g1 attacked
    {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", false},   // d1 attacked
    {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", false},  // c1 attacked
    {"k3r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1g1", false},   // in check
    {"k3r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "", "e1c1", false},
    {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", "", "e1g1", false},  // no right
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "", "e1c1", false},
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "", "e1c1", false},  // b1 occupied
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "", "e1g1", true},
    {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "", "e1g1", false},  // f1 occupied
    {"4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", "", "e1c1", false},        // no rook on a1
    {"4k3/8/8/8/8/8/8/4K2n w K - 0 1", "", "e1g1", false},         // enemy man on h1
    {"4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1", "", "d1f1", false},       // king not on e1
    {"4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1", "", "d1b1", false},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2 a8b8 h2h1 b8a8", "e1g1", false},  // rook moved away
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d1 a8b8 d1e1 b8a8", "e1c1", false},  // king moved away
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", "e8c8", true},
    // En passant right after a double step, and only then.
    {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", "e5d6", true},
    {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d6 e1e2 d6d5", "e5d6", false},
    {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5 e1e2 e8e7", "e5d6", false},
    {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", "d4e3", true},
    {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", "d4c3", false},
    {"4k3/3p4/8/K3P2r/8/8/8/8 b - - 0 1", "d7d5", "e5d6", false},  // exposes the king along the rank
    // En passant from the set-up's field, when the board agrees with it.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "", "e5d6", true},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "", "e5d6", false},
    {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "", "e5d6", false},  // no pawn on d5
    {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", "", "e5d6", false},  // d7 occupied
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e1e2 e8e7", "e5d6", false},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "", "d4e3", true},
    // Check: the king may not move into it, pinned men may not leave the
    // line, and a check must be answered.
    {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "", "e1d1", false},
    {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "", "e1d2", false},
    {"3rk3/8/8/8/8/8/8/4K3 w - - 0 1", "", "e1f2", true},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "", "e1d2", true},  // taking the checker
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "", "e1f1", true},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "", "e1e2", false},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "", "e1d1", false},
    {"8/8/8/8/8/4k3/4r3/4K3 w - - 0 1", "", "e1e2", false},  // the checker is defended
    {"8/8/8/8/8/4k3/4r3/4K3 w - - 0 1", "", "e1f1", true},
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "", "e2d3", false},  // pinned bishop
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "", "e1d1", true},
    {"4k3/4r3/8/8/8/8/8/1N2K3 w - - 0 1", "", "b1c3", false},  // ignores the check
    {"4k3/4r3/8/8/8/8/8/1N2K3 w - - 0 1", "", "e1d2", true},
    // Wrong colour, empty square, blocked and impossible paths.
    {"", "", "e7e5", false},
    {"", "", "e3e4", false},
    {"", "", "e2e5", false},
    {"", "", "e2d3", false},
    {"", "", "f1c4", false},
    {"", "", "a1a3", false},
    {"", "", "g1g3", false},
    {"", "", "d1d1", false},
    {"", "", "e1e2", false},
    {"", "", "b1d2", false},
    {"", "", "e2e4", true},
    {"", "", "b1c3", true},
    {"", "e2e4", "e2e4", false},
    {"", "e2e4", "d7d5", true},
    {"", "e2e4 e7e5", "e4e5", false},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "", "e2e4", false},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "", "e2e3", false},
    {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", "", "e2d3", true},
    // Taking the enemy king is no move.
    {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "", "e1e8", false},
    // Text that names no move.
    {"", "", "", false},
    {"", "", "e2", false},
    {"", "", "e2e", false},
    {"", "", "z9z9", false},
    {"", "", "e9e4", false},
    {"", "", "i2i4", false},
    {"", "", "e2e4x", false},
    {"", "", "E2E4", false},
    {"", "", "e2-e4", false},
    {"", "", "0000", false},
    {"", "", "e2e4 ", false},
};

int ep_field(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep;
    in >> placement >> side >> castling >> ep;
    if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
        return make_square(ep[0] - 'a', ep[1] - '1');
    return 64;
}

}  // namespace

TEST_F(MoveLegality, RulesOfChessTable) {
    for (const LegalityCase& c : CASES) {
        std::string fen = *c.fen ? c.fen : START_FEN;
        SCOPED_TRACE(fen + " | " + c.setup_moves + " | " + c.text);
        set_position(fen, ep_field(fen));
        std::istringstream moves(c.setup_moves);
        std::string mv;
        while (moves >> mv) play(mv.c_str());
        if (HasFatalFailure()) return;

        Board board_before = game_board;
        Squares squares_before = game_squares;
        Move m = legal_move_from_text(c.text, state.side_to_move);
        EXPECT_EQ(m != 0, c.legal);
        EXPECT_EQ(game_board, board_before);
        EXPECT_EQ(game_squares, squares_before);
        if (m) {
            EXPECT_EQ(m, move_from_text(c.text, state.side_to_move)) << "the word move_from_text builds";
        }
    }
}

TEST_F(MoveLegality, EnPassantAndPromotionWords) {
    set_position("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    play("d7d5");
    Move ep = legal_move_from_text("e5d6", WHITE);
    EXPECT_EQ(move_cap_square(ep), 35);
    EXPECT_EQ(move_captured(ep), PAWN);
    EXPECT_EQ(move_piece(ep), PAWN);
    EXPECT_EQ(move_new_piece(ep), PAWN);

    set_position("1r5k/P7/8/8/8/8/8/K7 w - - 0 1");
    Move promo = legal_move_from_text("a7b8N", WHITE);
    EXPECT_EQ(move_new_piece(promo), KNIGHT);
    EXPECT_EQ(move_captured(promo), ROOK);
    EXPECT_EQ(move_cap_square(promo), 57);

    set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Move castle = legal_move_from_text("e1g1", WHITE);
    EXPECT_EQ(castle, pack_move(4, 6, 6, KING, KING, EMPTY, 15));
}

TEST_F(MoveLegality, NoPositionHasNoLegalMove) {
    game_board = Board{};
    game_squares = Squares{};
    state.last_move = 0;
    for (const char* text : {"e2e4", "a1a1", "e1g1", "h8h1"}) {
        EXPECT_EQ(legal_move_from_text(text, WHITE), 0u) << text;
        EXPECT_EQ(legal_move_from_text(text, BLACK), 0u) << text;
    }
    EXPECT_EQ(game_board, Board{});
}

// Every square pair (and promotion letter) of every position one ply from
// the perft positions: the generator's moves are accepted as the same words,
// and anything else accepted is an under-promotion or a castling that the
// generator leaves out because the rook square or the b-square is attacked.
TEST_F(MoveLegality, AgreesWithTheGenerator) {
    std::ifstream cases(std::string(ORVEL_TEST_DATA) + "/perft-cases.tsv");
    ASSERT_TRUE(cases.good());
    std::vector<std::string> fens = {START_FEN,
                                     "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
                                     "b3k2r/1P6/8/3pP3/8/8/6p1/R3K2R w KQk d6 0 1"};
    std::string line;
    while (std::getline(cases, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos || line[0] == '#') continue;
        std::string fen = line.substr(0, tab);
        if (std::find(fens.begin(), fens.end(), fen) == fens.end()) fens.push_back(fen);
    }

    const char* suffixes[] = {"", "q", "r", "b", "n"};
    int positions = 0;
    for (const std::string& fen : fens) {
        set_position(fen);
        Move root[MAX_MOVES];
        int root_count = gen_legal_moves(game_board, game_squares, root, state.side_to_move, 0);
        Board root_board = game_board;
        Squares root_squares = game_squares;
        int root_side = state.side_to_move;
        for (int r = -1; r < root_count; r++) {
            game_board = root_board;
            game_squares = root_squares;
            state.side_to_move = root_side;
            state.last_move = 0;
            if (r >= 0) {
                make_move(game_board, game_squares, root[r], root_side, 1, 0);
                state.last_move = root[r];
                state.side_to_move = !root_side;
            }
            int side = state.side_to_move;
            Move list[MAX_MOVES];
            int n = gen_legal_moves(game_board, game_squares, list, side, state.last_move);
            std::vector<bool> seen(n, false);
            positions++;
            for (int from = 0; from < 64; from++) {
                if (!(game_board[side] & square_mask[from])) continue;
                for (int to = 0; to < 64; to++) {
                    for (const char* suffix : suffixes) {
                        char text[8];
                        std::snprintf(text, sizeof text, "%c%c%c%c%s", 'a' + from % 8, '1' + from / 8, 'a' + to % 8,
                                      '1' + to / 8, suffix);
                        Move m = legal_move_from_text(text, side);
                        if (!m) continue;
                        bool generated = false;
                        for (int i = 0; i < n; i++)
                            if ((list[i] & MOVE_BODY_MASK) == m) {
                                generated = true;
                                seen[i] = true;
                            }
                        if (generated) continue;
                        bool under_promotion = move_piece(m) == PAWN && move_new_piece(m) != QUEEN;
                        bool castling = is_castling(m);
                        EXPECT_TRUE(under_promotion || castling) << fen << " after ply " << r << ": " << text;
                    }
                }
            }
            for (int i = 0; i < n; i++) {
                char text[8];
                move_text(list[i], text);
                EXPECT_TRUE(seen[i]) << fen << " after ply " << r << ": generated " << text << " not accepted";
            }
        }
    }
    EXPECT_GT(positions, 100);
}

namespace {

// Counts move paths under the rules of chess, taking as the moves of a
// position every text that legal_move_from_text accepts.
uint64_t rules_perft(int depth) {
    if (depth == 0) return 1;
    static const char* const promotion_letters[] = {"q", "r", "b", "n"};
    static const char* const no_letter[] = {""};
    int side = state.side_to_move;
    uint64_t count = 0;
    for (int from = 0; from < 64; from++) {
        if (!(game_board[side] & square_mask[from])) continue;
        bool pawn = game_squares[from] == uint64_t(PAWN);
        for (int to = 0; to < 64; to++) {
            if (game_board[side] & square_mask[to]) continue;
            bool last_rank = square_rank(to) == (side == WHITE ? 7 : 0);
            const char* const* letters = pawn && last_rank ? promotion_letters : no_letter;
            int letter_count = pawn && last_rank ? 4 : 1;
            for (int i = 0; i < letter_count; i++) {
                char text[8];
                std::snprintf(text, sizeof text, "%c%c%c%c%s", 'a' + from % 8, '1' + from / 8, 'a' + to % 8,
                              '1' + to / 8, letters[i]);
                Move m = legal_move_from_text(text, side);
                if (!m) continue;
                Move prev = state.last_move;
                uint64_t key = game_board[KEY_WORD];
                make_move(game_board, game_squares, m, side, 1, prev);
                state.last_move = m;
                state.side_to_move = !side;
                count += rules_perft(depth - 1);
                state.side_to_move = side;
                state.last_move = prev;
                unmake_move(game_board, game_squares, m, side, 1, key);
            }
        }
    }
    return count;
}

}  // namespace

// The published full-rules perft counts (under-promotions, castling whatever
// the rook square, en passant from the set-up's field) of the perft cases.
TEST_F(MoveLegality, FullRulesPerftMatchesThePublishedCounts) {
    std::ifstream cases(std::string(ORVEL_TEST_DATA) + "/perft-cases.tsv");
    ASSERT_TRUE(cases.good());
    std::string line;
    int checked = 0;
    while (std::getline(cases, line)) {
        std::istringstream fields(line);
        std::string fen, depth_text, count_text, comment;
        if (!std::getline(fields, fen, '\t') || !std::getline(fields, depth_text, '\t') ||
            !std::getline(fields, count_text, '\t') || !std::getline(fields, comment))
            continue;
        auto at = comment.find("FIDE ");
        if (at == std::string::npos) continue;
        uint64_t published = std::stoull(comment.substr(at + 5));
        if (published > 100000) continue;  // keep the walk short
        SCOPED_TRACE(fen + " depth " + depth_text);
        set_position(fen, ep_field(fen));
        EXPECT_EQ(rules_perft(std::stoi(depth_text)), published);
        checked++;
    }
    EXPECT_GE(checked, 20);
}
