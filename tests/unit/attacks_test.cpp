// Magic and leaper attack tables and the two attack tests.
#include "board/attacks.h"

#include <gtest/gtest.h>

#include "board/keys.h"
#include "test_support.h"

namespace {

// Compares the slider lookups with ray_attacks for each blocker subset, pins chosen magics, shifts
// and block offsets, and holds the leaper tables to small sets worked out by hand. Random games
// then check that in_check and square_attacked agree about both kings. The tables are shared
// globals that init_tables fills once, before the first test of the suite, and the tests only read
// them; the last two tests also overwrite the shared game_board.
class Attacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
};

// Squares count from a1 = 0 along the ranks to h8 = 63, so the shifted one must be 64 bits wide.
uint64_t squares_set(std::initializer_list<int> squares) {
    uint64_t set = 0;
    for (int s : squares) set |= 1ULL << s;
    return set;
}

// Every subset of every mask, enumerated with the carry-rippler walk.
template <typename Lookup>
void expect_magic_matches_rays(const uint64_t* masks, const int (*directions)[2], Lookup lookup) {
    for (int square = 0; square < 64; ++square) {
        uint64_t mask = masks[square];
        uint64_t subset = 0;
        int checked = 0;
        // The empty subset is both the first one tested and the value that ends the walk, so the
        // test has to come after the body.
        do {
            // A fatal assertion leaves this helper at the first mismatch, which keeps one bad
            // magic from printing thousands of failures.
            ASSERT_EQ(lookup(square, subset), ray_attacks(square, subset, directions))
                << "square " << square << " subset " << std::hex << subset;
            // Men outside the mask never change the attack set.
            ASSERT_EQ(lookup(square, subset | ~mask), ray_attacks(square, subset | ~mask, directions));
            // Subtracting the mask carries through the bits outside it, giving the next subset in
            // rising order: for mask 0b101 the walk is 0, 1, 4, 5 and back to 0.
            subset = (subset - mask) & mask;
            ++checked;
        } while (subset != 0);
        // A mask of n squares has 2^n subsets, so a1 with its 12 rook squares must count 4096.
        EXPECT_EQ(checked, 1 << pop_count(mask));
    }
}

TEST_F(Attacks, RookMagicsFitEverySubset) { expect_magic_matches_rays(rook_mask, ROOK_DIRECTIONS, rook_attacks); }

TEST_F(Attacks, BishopMagicsFitEverySubset) {
    expect_magic_matches_rays(bishop_mask, BISHOP_DIRECTIONS, bishop_attacks);
}

// Fixed values catch a changed magic or square order even if the new tables would still give
// correct attacks.
TEST_F(Attacks, PublishedMagicRowsAreUsed) {
    EXPECT_EQ(rook_magic[0], 0xa8002c000108020ULL);
    EXPECT_EQ(rook_magic[7], 0x100024284a20700ULL);
    EXPECT_EQ(rook_magic[56], 0x1002100104a0282ULL);
    EXPECT_EQ(rook_magic[63], 0x410201ce5c030092ULL);
    EXPECT_EQ(bishop_magic[0], 0x440049104032280ULL);
    EXPECT_EQ(bishop_magic[27], 0x200a0880080a0ULL);
    EXPECT_EQ(bishop_magic[63], 0xa08520292120600ULL);
}

TEST_F(Attacks, ShiftsAreTheMaskSizesAndBlocksFollowEachOther) {
    const int bishop_rows[8][8] = {
        {58, 59, 59, 59, 59, 59, 59, 58}, {59, 59, 59, 59, 59, 59, 59, 59}, {59, 59, 57, 57, 57, 57, 59, 59},
        {59, 59, 57, 55, 55, 57, 59, 59}, {59, 59, 57, 55, 55, 57, 59, 59}, {59, 59, 57, 57, 57, 57, 59, 59},
        {59, 59, 59, 59, 59, 59, 59, 59}, {58, 59, 59, 59, 59, 59, 59, 58},
    };
    int rook_total = 0, bishop_total = 0;
    for (int s = 0; s < 64; ++s) {
        int file = s & 7, rank = s >> 3;
        bool corner = (file == 0 || file == 7) && (rank == 0 || rank == 7);
        bool edge = file == 0 || file == 7 || rank == 0 || rank == 7;
        // A rook's mask holds 12 squares from a corner, 11 from another edge square and 10 from
        // inside, and the shift is 64 minus that.
        EXPECT_EQ(rook_shift[s], corner ? 52 : edge ? 53 : 54) << s;
        EXPECT_EQ(bishop_shift[s], bishop_rows[rank][file]) << s;
        EXPECT_EQ(rook_shift[s], 64 - pop_count(rook_mask[s])) << s;
        EXPECT_EQ(bishop_shift[s], 64 - pop_count(bishop_mask[s])) << s;
        // Compared before this square's block is added, so each start must equal the sum of all
        // earlier block sizes: a1 takes 4096 entries and b1 starts at 4096. A gap or an overlap
        // fails here.
        EXPECT_EQ(rook_start[s], rook_total);
        EXPECT_EQ(bishop_start[s], bishop_total);
        rook_total += 1 << (64 - rook_shift[s]);
        bishop_total += 1 << (64 - bishop_shift[s]);
    }
    EXPECT_EQ(rook_total, ROOK_TABLE_SIZE);
    EXPECT_EQ(bishop_total, BISHOP_TABLE_SIZE);
}

TEST_F(Attacks, MasksLeaveOutTheEdgeSquares) {
    // The last square of each ray is absent: h1 (7) and a8 (56) are missing because a man there
    // cannot shorten the ray.
    EXPECT_EQ(rook_mask[0], squares_set({1, 2, 3, 4, 5, 6, 8, 16, 24, 32, 40, 48}));
    EXPECT_EQ(bishop_mask[0], squares_set({9, 18, 27, 36, 45, 54}));
    EXPECT_EQ(pop_count(rook_mask[27]), 10);
}

TEST_F(Attacks, SliderExamples) {
    EXPECT_EQ(rook_attacks(0, 0), squares_set({1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32, 40, 48, 56}));
    // The blockers on d1 (3) and a3 (16) belong to the attack set, since they may be captured, and
    // the rays end on them.
    EXPECT_EQ(rook_attacks(0, squares_set({3, 16})), squares_set({1, 2, 3, 8, 16}));
    EXPECT_EQ(pop_count(bishop_attacks(27, 0)), 13);
    // From d4 (27) a man on f6 (45) hides g7 (54) and h8 (63).
    uint64_t cut = bishop_attacks(27, squares_set({45}));
    EXPECT_TRUE(cut & squares_set({45}));
    EXPECT_FALSE(cut & squares_set({54, 63}));
    // A man on the edge square changes nothing, but the edge square is reached.
    EXPECT_EQ(rook_attacks(0, squares_set({7})), rook_attacks(0, 0));
    EXPECT_EQ(queen_attacks(27, 0), rook_attacks(27, 0) | bishop_attacks(27, 0));
}

TEST_F(Attacks, LeaperTables) {
    EXPECT_EQ(leaper_attacks[LEAP_KNIGHT][0], squares_set({17, 10}));
    EXPECT_EQ(leaper_attacks[LEAP_KING][63], squares_set({54, 55, 62}));
    EXPECT_EQ(leaper_attacks[LEAP_WHITE_CAPTURE][8], squares_set({17}));
    // The attackers table answers the reverse question: a white pawn captures onto e4 (28) from d3
    // (19) or f3 (21), a black one from d5 (35) or f5 (37).
    EXPECT_EQ(leaper_attackers[LEAP_WHITE_CAPTURE][28], squares_set({19, 21}));
    EXPECT_EQ(leaper_attackers[LEAP_BLACK_CAPTURE][28], squares_set({35, 37}));
    EXPECT_EQ(leaper_attacks[LEAP_WHITE_PUSH][12], squares_set({20}));
    EXPECT_EQ(leaper_attacks[LEAP_BLACK_PUSH][12], squares_set({4}));
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(leaper_attacks[LEAP_NONE][s], 0u);
        EXPECT_EQ(leaper_attackers[LEAP_NONE][s], 0u);
        if (s >= 56) EXPECT_EQ(leaper_attacks[LEAP_WHITE_PUSH][s], 0u);
        if (s < 8) EXPECT_EQ(leaper_attacks[LEAP_BLACK_PUSH][s], 0u);
        EXPECT_EQ(leaper_attackers[LEAP_KNIGHT][s], leaper_attacks[LEAP_KNIGHT][s]);
        EXPECT_EQ(leaper_attackers[LEAP_KING][s], leaper_attacks[LEAP_KING][s]);
        // No step wraps around the board's edge.
        for (int row = 1; row < LEAPER_ROWS; ++row) {
            for (uint64_t set = leaper_attacks[row][s]; set; set &= set - 1) {
                int t = bit_scan(set);
                int distance = (t & 7) - (s & 7);
                // No leaper moves more than two files, while a step wrapping from the h-file to
                // the a-file would show a difference of 7, squared 49.
                EXPECT_LE(distance * distance, 4) << row << " " << s << " " << t;
                EXPECT_TRUE(leaper_attackers[row][t] & (1ULL << s));
            }
        }
    }
    EXPECT_EQ(pop_count(leaper_attacks[LEAP_KNIGHT][27]), 8);
    EXPECT_EQ(pop_count(leaper_attacks[LEAP_KING][27]), 8);
}

TEST_F(Attacks, InCheckAgreesWithSquareAttacked) {
    int checks = 0, positions = 0;
    for (const char* fen : SAMPLE_FENS) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            set_fen(fen);
            random_game(seed * 7919, 80, [&](int, Move) {
                for (int side = WHITE; side <= BLACK; ++side) {
                    int k = bit_scan(game_board[KING] & game_board[side]);
                    // The king's square is tested against the other side's men, and the result
                    // must be 0 or 1 because it is also summed into checks.
                    int expected = square_attacked(game_board, !side, k);
                    ASSERT_EQ(in_check(game_board, side), expected);
                    checks += expected;
                }
                ++positions;
            });
        }
    }
    // These floors keep the agreement from being empty: two tests that both answered 0 throughout
    // would otherwise pass.
    EXPECT_GT(positions, 1000);
    EXPECT_GT(checks, 20);
}

TEST_F(Attacks, PawnAttackDirections) {
    // Black king on e4: in check from a white pawn on d3, not from one on d5.
    set_fen("8/8/8/3P4/4k3/8/8/K7 b - -");
    EXPECT_EQ(in_check(game_board, BLACK), 0);
    set_fen("8/8/8/8/4k3/3P4/8/K7 b - -");
    EXPECT_EQ(in_check(game_board, BLACK), 1);
    EXPECT_EQ(square_attacked(game_board, WHITE, 28), 1);
    // No black pawn is on the board; the black king on e4 attacks d3 (19) as its diagonal
    // neighbour.
    EXPECT_EQ(square_attacked(game_board, BLACK, 19), 1);
}

}  // namespace
