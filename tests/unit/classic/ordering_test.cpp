// Move ordering: the killer and counter-move tables, the comparison and the
// stable sort.
#include "search/classic/ordering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Move KNIGHT_MOVE = pack_move(6, 21, 21, KNIGHT, KNIGHT, EMPTY, 15);
const Move PAWN_MOVE = pack_move(12, 28, 28, PAWN, PAWN, EMPTY, 15);
const Move BISHOP_MOVE = pack_move(5, 12, 12, BISHOP, BISHOP, EMPTY, 15);

class Ordering : public ::testing::Test {
protected:
    void SetUp() override { clear_ordering_tables(); }
    static int slot_score(int ply, int slot) { return move_order_score(killer_moves[ply][slot]); }
    static Move slot_move(int ply, int slot) { return killer_moves[ply][slot] & MOVE_BODY_MASK; }
};

TEST_F(Ordering, KillerSlots) {
    // Empty slots behave as score 0: a cutoff at 0 or below is not kept.
    update_killers(KNIGHT_MOVE, 0, 5);
    update_killers(KNIGHT_MOVE, -20, 5);
    EXPECT_EQ(killer_moves[5][0], 0u);
    EXPECT_EQ(killer_moves[5][1], 0u);
    update_killers(KNIGHT_MOVE, 50, 5);
    EXPECT_EQ(slot_move(5, 0), KNIGHT_MOVE);
    EXPECT_EQ(slot_score(5, 0), 50);
    update_killers(PAWN_MOVE, 30, 5);
    EXPECT_EQ(slot_move(5, 1), PAWN_MOVE);
    update_killers(BISHOP_MOVE, 40, 5);
    EXPECT_EQ(slot_move(5, 1), BISHOP_MOVE);
    EXPECT_EQ(slot_score(5, 1), 40);
    // A higher cutoff replaces slot 0; the old slot 0 is dropped.
    update_killers(PAWN_MOVE, 60, 5);
    EXPECT_EQ(slot_move(5, 0), PAWN_MOVE);
    EXPECT_EQ(slot_move(5, 1), BISHOP_MOVE);
    // The same move may hold both slots.
    update_killers(BISHOP_MOVE, 70, 5);
    update_killers(BISHOP_MOVE, 65, 5);
    EXPECT_EQ(slot_move(5, 0), BISHOP_MOVE);
    EXPECT_EQ(slot_move(5, 1), BISHOP_MOVE);
    // The score is kept as a signed 16-bit value in bits 34-49; above stays 0.
    update_killers(KNIGHT_MOVE, 31000, 6);
    EXPECT_EQ(killer_moves[6][0] >> 50, 0u);
    EXPECT_EQ(slot_score(6, 0), 31000);
    // Plies outside the table are ignored.
    update_killers(KNIGHT_MOVE, 50, -1);
    update_killers(KNIGHT_MOVE, 50, KEY_HISTORY_SIZE);
}

TEST_F(Ordering, ClearingKeepsTheDeepRows) {
    update_killers(KNIGHT_MOVE, 50, KILLER_CLEAR_PLIES - 1);
    update_killers(KNIGHT_MOVE, 50, KILLER_CLEAR_PLIES);
    update_counter_move(PAWN_MOVE, KNIGHT_MOVE);
    EXPECT_EQ(counter_moves[12][28], KNIGHT_MOVE & MOVE_CORE_MASK);
    clear_ordering_tables();
    EXPECT_EQ(killer_moves[KILLER_CLEAR_PLIES - 1][0], 0u);
    EXPECT_EQ(slot_move(KILLER_CLEAR_PLIES, 0), KNIGHT_MOVE);
    EXPECT_EQ(counter_moves[12][28], 0u);
}

TEST_F(Ordering, CounterMoveAfterANullMove) {
    update_counter_move(0, KNIGHT_MOVE);
    EXPECT_EQ(counter_moves[0][0], KNIGHT_MOVE & MOVE_CORE_MASK);
}

TEST_F(Ordering, CompareMoves) {
    Move high = set_order_score(KNIGHT_MOVE, 32000);
    Move low = set_order_score(PAWN_MOVE, -32000);
    EXPECT_LT(compare_moves(&high, &low), 0);
    EXPECT_GT(compare_moves(&low, &high), 0);
    EXPECT_EQ(compare_moves(&high, &high), 0);
    // Subtracted in full width: no 16-bit overflow.
    EXPECT_EQ(compare_moves(&high, &low), -64000);
}

TEST_F(Ordering, SortIsDescendingAndStable) {
    const int scores[] = {7, -3, 60, 7, 10000, -3, 60, 0, 19100, 7};
    std::vector<Move> list;
    for (int i = 0; i < 10; ++i) list.push_back(set_order_score(pack_move(i, i + 8, i + 8, PAWN, PAWN, EMPTY, 0), scores[i]));
    sort_moves(list.data(), int(list.size()));
    const int expected_from[] = {8, 4, 2, 6, 0, 3, 9, 7, 1, 5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(move_from(list[i]), expected_from[i]) << i;
    sort_moves(list.data(), 0);
    sort_moves(list.data(), 1);
}

TEST_F(Ordering, CaptureScores) {
    EXPECT_EQ(capture_score(PAWN, QUEEN), 400);
    EXPECT_EQ(capture_score(QUEEN, PAWN), 19100);
    EXPECT_EQ(capture_score(KNIGHT, PAWN), 6300);
    EXPECT_EQ(capture_score(ROOK, KING), 9600);
    EXPECT_EQ(capture_score(ROOK, QUEEN), 8400);
    EXPECT_EQ(capture_score(PAWN, PAWN), EN_PASSANT_SCORE);
}

}  // namespace
