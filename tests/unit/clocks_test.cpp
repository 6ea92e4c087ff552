// "level", "time", "otim" and "sd": the fields they set and the budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/clocks.h"
#include "frontend/engine_state.h"

namespace {

class ClocksTest : public ::testing::Test {
protected:
    EngineState saved;
    void SetUp() override {
        saved = state;
        state.time_per_move = 0;
        state.engine_clock = 0;
        state.moves_per_period = 0;
        state.base_minutes = 0;
        state.base_seconds = 0;
        state.period_moves = 0;
        state.max_depth = DEFAULT_MAX_DEPTH;
        // The budgets as the clocks give them; MoveOverheadComesOffEveryBudget
        // takes the option's share off.
        state.move_overhead_ms = 0;
    }
    void TearDown() override { state = saved; }
};

TEST_F(ClocksTest, LevelSharesTheBaseTimeAmongThePeriodsMoves) {
    struct Case {
        const char* line;
        int moves;
        int minutes;
        int seconds;
        double budget;
    };
    const Case cases[] = {
        {"level 40 5 0", 40, 5, 0, 7.0},         // 300 / 40 truncated
        {"level 0 2 12", 40, 2, 0, 3.0},         // 0 moves: 40; the increment counts from "time" on
        {"level 40 5:30 0", 40, 5, 30, 8.0},     // 330 / 40
        {"level 0x10 1 0", 16, 1, 0, 3.0},       // hexadecimal moves
        {"level 010 1 0", 8, 1, 0, 7.0},         // octal moves
        {"level 1 0:59 0", 1, 0, 59, 59.0},
        {"level 40 90 0", 40, 90, 0, 135.0},
    };
    for (const Case& c : cases) {
        handle_level(c.line);
        EXPECT_EQ(state.moves_per_period, c.moves) << c.line;
        EXPECT_EQ(state.base_minutes, c.minutes) << c.line;
        EXPECT_EQ(state.base_seconds, c.seconds) << c.line;
        EXPECT_DOUBLE_EQ(state.time_per_move, c.budget) << c.line;
    }
}

// GUIs write seconds with two digits: a leading zero is no octal prefix.
TEST_F(ClocksTest, LevelReadsMinutesAndSecondsAsDecimalNumbers) {
    struct Case {
        const char* line;
        int minutes;
        int seconds;
        double budget;
    };
    const Case cases[] = {
        {"level 4 0:09 0", 0, 9, 2.0},      // 9 / 4 truncated
        {"level 1 1:08 0", 1, 8, 68.0},
        {"level 1 010 0", 10, 0, 600.0},
        {"level 1 08 0", 8, 0, 480.0},
        {"level 40 05:09 0", 5, 9, 7.0},    // 309 / 40
        {"level 1 00:00 0", 0, 0, 0.0},
        {"level 1 0x10 0", 0, 0, 0.0},      // no hexadecimal either
    };
    for (const Case& c : cases) {
        handle_level(c.line);
        EXPECT_EQ(state.base_minutes, c.minutes) << c.line;
        EXPECT_EQ(state.base_seconds, c.seconds) << c.line;
        EXPECT_DOUBLE_EQ(state.time_per_move, c.budget) << c.line;
    }
}

TEST_F(ClocksTest, LevelDoesNotResetThePeriodCounter) {
    state.period_moves = 5;
    handle_level("level 40 5 0");
    EXPECT_EQ(state.period_moves, 5);
}

TEST_F(ClocksTest, LevelWithMissingArgumentsKeepsTheOldValues) {
    handle_level("level 40 5:30 0");
    handle_level("level");
    handle_level("level x 3");
    EXPECT_EQ(state.moves_per_period, 40);
    EXPECT_EQ(state.base_minutes, 5);
    EXPECT_EQ(state.base_seconds, 30);
    EXPECT_DOUBLE_EQ(state.time_per_move, 8.0);
    // The moves alone: the old base word stays in force.
    handle_level("level 30");
    EXPECT_EQ(state.moves_per_period, 30);
    EXPECT_EQ(state.base_minutes, 5);
    EXPECT_EQ(state.base_seconds, 30);
    EXPECT_DOUBLE_EQ(state.time_per_move, 11.0);
}

TEST_F(ClocksTest, OverlongBaseWordIsCutToItsBuffer) {
    std::string line = "level 40 " + std::string(500, '7') + " 0";
    handle_level(line.c_str());
    EXPECT_EQ(state.moves_per_period, 40);
    std::string colon = "level 40 3:" + std::string(400, '0') + "5 0";
    handle_level(colon.c_str());
    EXPECT_EQ(state.base_minutes, 3);
    EXPECT_EQ(state.base_seconds, 0);
    EXPECT_DOUBLE_EQ(state.time_per_move, 4.0);
}

TEST_F(ClocksTest, TimeTakesTheReserveOffAndSharesTheRest) {
    handle_level("level 40 1 0");
    ASSERT_DOUBLE_EQ(state.time_per_move, 1.0);
    handle_time("time 900");
    EXPECT_EQ(state.period_moves, 1);
    EXPECT_DOUBLE_EQ(state.engine_clock, 900.0);
    EXPECT_NEAR(state.time_per_move, (900.0 - 100.0) / 39 / 100, 1e-12);
    EXPECT_NEAR(state.time_per_move, 0.205, 0.001);
}

TEST_F(ClocksTest, TimeBelowTheReserveGivesOneSecondWhenTheClockHoldsIt) {
    handle_level("level 40 5 0");
    ASSERT_DOUBLE_EQ(state.time_per_move, 7.0);
    handle_time("time 500");
    EXPECT_DOUBLE_EQ(state.time_per_move, 1.0);
}

// A budget never uses the whole clock: a second stays over, or half of what
// is left when that is less, and nothing at all is spent from an empty one.
TEST_F(ClocksTest, BudgetLeavesPartOfTheClockOver) {
    struct Case {
        const char* level;
        const char* time;
        double budget;
    };
    const Case cases[] = {
        {"level 40 5 0", "time 100", 0.5},   // the one-second rule would use the whole clock
        {"level 40 5 0", "time 0", 0.0},
        {"level 40 5 0", "time -500", 0.0},
        {"level 40 5 0", "time 150", 0.75},
        {"level 2 1 0", "time 2000", 1.0},    // the reserve of 30 s exceeds the clock of 20 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " / " + c.time);
        state = EngineState{};
        state.move_overhead_ms = 0;
        handle_level(c.level);
        handle_time(c.time);
        EXPECT_DOUBLE_EQ(state.time_per_move, c.budget);
    }
}

// The whole game on one clock: every move gets a fortieth of what is left
// after the reserve, also past move 40, so the clock lasts however long the
// game runs (counting down 39..1 moves left would spend it all at move 40).
TEST_F(ClocksTest, SuddenDeathSharesTheClockAsIfFortyMovesWereLeft) {
    handle_level("level 0 1 0");
    ASSERT_EQ(state.moves_per_period, 40);
    int clock = 6000;  // centiseconds
    for (int move = 1; move <= 120; move++) {
        char line[64];
        std::snprintf(line, sizeof line, "time %d", clock);
        double reserve = state.time_per_move;
        handle_time(line);
        double share = (clock - 100 * reserve) / 40 / 100;
        EXPECT_NEAR(state.time_per_move, share > 0 ? share : 1.0, 1e-9) << "move " << move;
        EXPECT_LT(state.time_per_move, clock / 100.0 / 20) << "move " << move;
        clock -= int(100 * state.time_per_move) + 1;
        ASSERT_GT(clock, 0) << "move " << move;
    }
}

TEST_F(ClocksTest, PeriodCounterRunsThroughThePeriodAndStartsAgain) {
    handle_level("level 3 10 0");
    std::vector<int> seen;
    for (int i = 0; i < 7; i++) {
        handle_time("time 60000");
        seen.push_back(state.period_moves);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
}

TEST_F(ClocksTest, TimeBeforeAnyLevelSharesTheClockAsFortyMovesLeft) {
    handle_time("time 39000");
    EXPECT_EQ(state.moves_per_period, 0);
    EXPECT_EQ(state.period_moves, 1);
    EXPECT_NEAR(state.time_per_move, 39000.0 / 40 / 100, 1e-9);
    for (int i = 0; i < 100; i++) {
        handle_time("time 30000");
        EXPECT_GT(state.time_per_move, 0.0);
        EXPECT_LT(state.time_per_move, 300.0);
    }
}

TEST_F(ClocksTest, TimeWithoutANumberChangesNothing) {
    handle_level("level 40 5 0");
    handle_time("time 30000");
    const double budget = state.time_per_move;
    const int counter = state.period_moves;
    for (const char* line : {"time", "time abc", "time inf", "time nan"}) {
        handle_time(line);
        EXPECT_DOUBLE_EQ(state.time_per_move, budget) << line;
        EXPECT_EQ(state.period_moves, counter) << line;
        EXPECT_DOUBLE_EQ(state.engine_clock, 30000.0) << line;
    }
}

// The increment of "level" (seconds, fractions allowed) adds most of itself
// to every budget after a "time", never more than the clock minus its
// reserve; with 0 (or none) every budget is the one the clock alone gives.
TEST_F(ClocksTest, IncrementAddsMostOfItselfWithinTheClock) {
    struct Case {
        const char* level;
        const char* time;
        double without_increment;
        double at_least;
        double at_most;
    };
    const Case cases[] = {
        // 20 s + 3 s: the clock alone gives 0.5 s.
        {"level 0 0:20 3", "time 2000", 0.5, 2.5, 3.0},
        // 2 s + 1 s: most of the second, and still a second of the clock left over.
        {"level 0 0:02 1", "time 200", 0.05, 0.8, 1.0},
        // Fractions; a clock too short for the increment keeps its reserve.
        {"level 0 0:10 0.5", "time 1000", 0.25, 0.6, 0.7},
        {"level 0 0:10 30", "time 150", 0.0375, 0.75, 0.75},
        {"level 40 5 2.5", "time 30000", (30000.0 - 700) / 39 / 100, 9.5, 9.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " / " + c.time);
        state = EngineState{};
        state.move_overhead_ms = 0;
        handle_level(c.level);
        handle_time(c.time);
        EXPECT_GE(state.time_per_move, c.at_least);
        EXPECT_LE(state.time_per_move, c.at_most);
        double clock_seconds = state.engine_clock / 100;
        double reserve = clock_seconds / 2 < 1.0 ? clock_seconds / 2 : 1.0;
        EXPECT_LE(state.time_per_move, clock_seconds - reserve + 1e-12);
        // The same without the increment.
        state = EngineState{};
        state.move_overhead_ms = 0;
        std::string level = c.level;
        level = level.substr(0, level.rfind(' ')) + " 0";
        handle_level(level.c_str());
        handle_time(c.time);
        EXPECT_NEAR(state.time_per_move, c.without_increment, 1e-9);
    }
}

TEST_F(ClocksTest, IncrementIsKeptUntilTheNextLevelThatGivesOne) {
    state = EngineState{};
    state.move_overhead_ms = 0;
    handle_level("level 0 1 2");
    EXPECT_DOUBLE_EQ(state.increment_seconds, 2.0);
    handle_level("level 0 1");
    EXPECT_DOUBLE_EQ(state.increment_seconds, 2.0);
    for (const char* line : {"level 0 1 x", "level 0 1 nan", "level 0 1 inf"}) {
        handle_level(line);
        EXPECT_DOUBLE_EQ(state.increment_seconds, 2.0) << line;
    }
    handle_level("level 0 1 -3");
    EXPECT_DOUBLE_EQ(state.increment_seconds, 0.0);
    handle_level("level 0 1 0.25");
    EXPECT_DOUBLE_EQ(state.increment_seconds, 0.25);
    // A clock that lasts: 2 s + 1 s over 200 moves, never overstepped.
    state = EngineState{};
    state.move_overhead_ms = 0;
    handle_level("level 0 0:02 1");
    double clock = 200;
    for (int move = 1; move <= 200; move++) {
        char line[64];
        std::snprintf(line, sizeof line, "time %d", int(clock));
        handle_time(line);
        ASSERT_LT(state.time_per_move * 100, clock) << "move " << move;
        clock += 100 - 100 * state.time_per_move;
    }
    EXPECT_GT(clock, 200);
}

TEST_F(ClocksTest, SdReadsDecimalHexadecimalAndOctal) {
    struct Case {
        const char* line;
        int depth;
    };
    // Each case follows the one before; a line without a number keeps it.
    const Case cases[] = {{"sd 1", 1}, {"sd 0x10", 16}, {"sd 010", 8}, {"sd", 8}, {"sd x", 8}, {"sd 0", 0},
                          {"sd 1000", 1000}};
    for (const Case& c : cases) {
        handle_sd(c.line);
        EXPECT_EQ(state.max_depth, c.depth) << c.line;
    }
}

TEST(MillisecondClock, CountsForward) {
    int32_t a = millisecond_clock();
    int32_t b = millisecond_clock();
    EXPECT_GE(int32_t(uint32_t(b) - uint32_t(a)), 0);
}

// The option Move Overhead comes off the budget of "level" and "time"
// (never below zero); the budget of the next "time" is figured as before.
TEST_F(ClocksTest, MoveOverheadComesOffEveryBudget) {
    struct Case {
        int overhead_ms;
        const char* line;
        double budget;
    };
    const Case cases[] = {
        {10, "level 40 5 0", 7.0 - 0.01},
        {10, "time 30000", (30000 - 100 * 6.99) / 39 / 100.0 - 0.01},
        {0, "level 40 5 0", 7.0},
        {0, "time 30000", (30000 - 100 * 7.0) / 39 / 100.0},
        {5000, "level 1 0:04 0", 0.0},
        {5000, "time 400", 0.0},
    };
    for (const Case& c : cases) {
        state.move_overhead_ms = c.overhead_ms;
        // Each level here starts a game of its own (a level during a game
        // keeps the last budget as the reserve).
        if (c.line[0] == 'l') state.period_moves = 0;
        if (c.line[0] == 'l') state.game_clock_started = 0;
        if (c.line[0] == 'l') handle_level(c.line);
        else handle_time(c.line);
        EXPECT_NEAR(state.time_per_move, c.budget, 1e-9) << c.overhead_ms << " " << c.line;
    }
}

}  // namespace
