// The default search's hand-written evaluation: colour symmetry, the orderings any sound
// evaluation keeps, the dead draws, and a score that does not hang on what
// the pawn cache held before.
#include "eval/assess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

PawnCache cache;
PawnCache fresh_cache;

// The colour mirror: ranks reversed, colours swapped, side to move and
// castling rights swapped.
std::string mirrored(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling;
    in >> placement >> side >> castling;
    std::string out, rank;
    for (char c : placement + "/") {
        if (c == '/') {
            out = rank + (out.empty() ? "" : "/") + out;
            rank.clear();
        } else {
            rank += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
        }
    }
    std::string rights;
    for (char c : castling) {
        rights += c == '-' ? c : std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    }
    return out + (side == "w" ? " b " : " w ") + rights;
}

int score_of(const std::string& fen) {
    set_any_board(fen);
    return assess(game_board, state.side_to_move, cache);
}

const char* const SYMMETRY_FENS[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -",
    "2r2rk1/1b2qppp/p3pn2/1p6/3NP3/P1N1Q3/1PP3PP/3R1R1K b - -",
    "6k1/5ppp/8/3P4/8/8/5PPP/6K1 w - -",
    "8/8/4k3/8/2K5/8/1P6/8 b - -",
    "8/5k2/8/8/3B4/8/2b5/4K3 w - -",
    "4k3/8/8/8/8/8/8/R3K2R w KQ -",
    "r3k2r/pb1n1ppp/1p2p3/q7/3P4/P1PB1N2/5PPP/R2QK2R w KQkq -",
    "8/p7/1p3k2/2p5/2P1K3/1P6/P7/8 w - -",
    "3r2k1/pp3pp1/2p4p/8/8/1P4P1/P1R2P1P/6K1 b - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "8/8/8/3k4/8/8/4n3/K7 w - -",
    "1k6/ppp5/8/8/8/8/5PPP/3R2K1 w - -",
};

TEST(Assess, ColourMirrorScoresTheSameForTheSideToMove) {
    init_tables();
    for (const char* fen : SYMMETRY_FENS) {
        EXPECT_EQ(score_of(fen), score_of(mirrored(fen))) << fen;
    }
    for (const char* fen : SAMPLE_FENS) {
        EXPECT_EQ(score_of(fen), score_of(mirrored(fen))) << fen;
    }
    // Positions of random games, mirrored square by square.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        set_fen(SAMPLE_FENS[seed % 8]);
        random_game(seed * 7919, 80, [&](int side, Move) {
            Board mirror{};
            for (int s = 0; s < 64; ++s) {
                for (int word = WHITE; word <= KING; ++word) {
                    if (!(game_board[word] & square_mask[s])) continue;
                    const int target_word = word <= BLACK ? !word : word;
                    mirror[target_word] |= square_mask[s ^ 56];
                }
            }
            const uint64_t rights = game_board[CASTLE_WORD];
            mirror[CASTLE_WORD] = (rights & 3) << 2 | (rights >> 2 & 3);
            EXPECT_EQ(assess(game_board, side, cache), assess(mirror, !side, cache)) << seed;
        });
    }
}

TEST(Assess, ScoreDoesNotDependOnTheCache) {
    init_tables();
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        set_fen(SAMPLE_FENS[seed]);
        random_game(seed * 104729, 60, [&](int side, Move) {
            clear_pawn_cache(fresh_cache);
            const int first = assess(game_board, side, fresh_cache);
            EXPECT_EQ(first, assess(game_board, side, fresh_cache));
            EXPECT_EQ(first, assess(game_board, side, cache));
        });
    }
}

// Each pair: the first position is better for white than the second, with
// white to move in both.
struct Ordering {
    const char* better;
    const char* worse;
    const char* why;
};

const Ordering ORDERINGS[] = {
    {"r1bqkb1r/pppp1ppp/2n5/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq -",
     "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2NP1N2/PPP2PPP/R1BQKB1R w KQkq -", "a knight up beats a pawn up"},
    {"6k1/1P6/8/8/8/8/5PPP/6K1 w - -", "6k1/8/8/8/8/1P6/5PPP/6K1 w - -", "a passed pawn on the seventh beats one on the third"},
    {"r4rk1/ppp2ppp/2n5/3q4/8/8/PPP2PPP/R2Q1RK1 w - -", "r4rk1/ppp2ppp/2n5/3q4/8/8/PPP5/R2Q1RK1 w - -",
     "a king behind its pawns beats an exposed one"},
    {"4k3/p7/8/8/3N4/8/P7/4K3 w - -", "4k3/p7/8/8/8/8/P7/N3K3 w - -", "a centralized knight beats one in the corner"},
    {"4k3/8/8/4PP2/8/8/8/4K3 w - -", "4k3/8/8/4P3/8/4P3/8/4K3 w - -", "connected pawns beat doubled ones"},
    {"2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "3r2k1/5ppp/8/8/8/8/5PPP/2R3K1 w - -", "a rook on an open file"},
    {"r3k2r/pppq1ppp/2n2n2/8/8/2N2N2/PPPQ1PPP/R3K2R w KQkq -", "r3k2r/pppq1ppp/2n2n2/8/8/2N2N2/PPPQ1PPP/R3K2R w kq -",
     "keeping the castling rights"},
    {"4k3/8/8/8/8/8/4K3/3BB3 w - -", "4k3/8/8/8/8/8/4K3/3NB3 w - -", "the bishop pair"},
};

TEST(Assess, SoundOrderings) {
    init_tables();
    for (const Ordering& o : ORDERINGS) {
        EXPECT_GT(score_of(o.better), score_of(o.worse)) << o.why;
    }
    // The side to move sees its own advantage.
    EXPECT_GT(score_of("4k3/8/8/8/8/8/8/R3K3 w - -"), 300);
    EXPECT_LT(score_of("4k3/8/8/8/8/8/8/R3K3 b - -"), -300);
    // A pawn the lone king cannot catch is worth nearly a queen.
    EXPECT_GT(score_of("8/8/8/1P6/8/8/6k1/K7 w - -") - score_of("8/8/3k4/1P6/8/8/8/K7 w - -"), 300);
}

TEST(Assess, DeadDrawsAreZeroAndDrawishEndgamesSmall) {
    init_tables();
    const char* const dead[] = {
        "8/8/4k3/8/8/3K4/8/8 w - -",     "8/8/4k3/8/8/3K4/8/5N2 b - -",  "8/8/4k3/8/8/3K4/5b2/8 w - -",
        "8/8/4k3/8/2b5/3K4/8/5B2 w - -", "8/3b4/4k3/8/8/2KB4/8/8 b - -",
    };
    for (const char* fen : dead) EXPECT_EQ(score_of(fen), 0) << fen;
    // Not dead: opposite-coloured bishops, knight against bishop, a pawn.
    EXPECT_NE(score_of("8/8/4k3/2b5/8/3K4/8/5B2 w - -"), 0);
    EXPECT_NE(score_of("8/8/4k3/8/8/3K4/P7/8 w - -"), 0);
    // A rook against a minor, a lone minor against pawns: far below the
    // material's face value.
    EXPECT_LT(std::abs(score_of("8/8/4k3/8/3b4/3K4/8/7R w - -")), 80);
    EXPECT_LT(score_of("8/8/4k3/8/3B4/3K4/6p1/8 w - -"), 30);
    // Opposite-coloured bishops a pawn up: less than half the pawn is left.
    EXPECT_LT(score_of("8/4kp2/8/2b5/8/3K4/4BPP1/8 w - -"), 60);
}

}  // namespace
