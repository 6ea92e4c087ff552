// Strength levels of the default search: its level table, its choice
// among root lines and the randomness of a game.
#include <vector>

#include <gtest/gtest.h>

#include "search/strength.h"

namespace {

TEST(LevelPlan, MistakesShrinkSmoothlyAsTheLevelRises) {
    LevelPlan previous = level_plan(LEVEL_MIN_ELO);
    EXPECT_GE(previous.nodes, 1000u);
    for (int elo = LEVEL_MIN_ELO + 10; elo <= FULL_STRENGTH_ELO; elo += 10) {
        LevelPlan plan = level_plan(elo);
        EXPECT_GE(plan.nodes, previous.nodes) << elo;
        // No step of the budget larger than a tenth for ten points.
        EXPECT_LE(double(plan.nodes), 1.1 * double(previous.nodes)) << elo;
        EXPECT_LE(plan.lines, previous.lines) << elo;
        EXPECT_LE(plan.temperature, previous.temperature) << elo;
        EXPECT_LE(plan.loss_cap, previous.loss_cap) << elo;
        EXPECT_GE(plan.time_share, previous.time_share) << elo;
        EXPECT_LE(plan.time_share, 0.8) << elo;
        EXPECT_GE(plan.lines, 1) << elo;
        // From 1600 up, never a line a minor piece down.
        if (elo >= 1600) EXPECT_LT(plan.loss_cap, 300) << elo;
        previous = plan;
    }
    struct Case {
        int elo;
        int same_as;
    };
    for (Case c : {Case{0, LEVEL_MIN_ELO}, Case{-5000, LEVEL_MIN_ELO}, Case{9000, FULL_STRENGTH_ELO}}) {
        LevelPlan a = level_plan(c.elo);
        LevelPlan b = level_plan(c.same_as);
        EXPECT_EQ(a.nodes, b.nodes) << c.elo;
        EXPECT_EQ(a.lines, b.lines) << c.elo;
        EXPECT_EQ(a.temperature, b.temperature) << c.elo;
        EXPECT_EQ(a.loss_cap, b.loss_cap) << c.elo;
    }
}

TEST(LevelPlan, SkillLevelsSpanTheScale) {
    struct Case {
        int skill;
        int elo;
    };
    for (Case c : {Case{-3, LEVEL_MIN_ELO}, Case{0, LEVEL_MIN_ELO}, Case{SKILL_LEVEL_MAX, FULL_STRENGTH_ELO},
                   Case{99, FULL_STRENGTH_ELO}}) {
        EXPECT_EQ(skill_level_elo(c.skill), c.elo) << c.skill;
    }
    for (int skill = 1; skill <= SKILL_LEVEL_MAX; ++skill) EXPECT_GT(skill_level_elo(skill), skill_level_elo(skill - 1));
}

// How often each line is chosen over `draws` evenly spread draws.
std::vector<int> level_counts(const std::vector<int>& scores, int temperature, int cap, int draws) {
    std::vector<int> counts(scores.size(), 0);
    for (int i = 0; i < draws; ++i)
        counts[size_t(choose_level_line(scores.data(), int(scores.size()), temperature, cap, (i + 0.5) / draws))]++;
    return counts;
}

TEST(ChooseLevelLine, WeighsLinesByTheirLossWithinTheCap) {
    constexpr int DRAWS = 10000;
    struct Case {
        std::vector<int> scores;
        int temperature;
        int cap;
        // Expected shares, per mille (within 5).
        std::vector<int> shares;
    };
    const Case cases[] = {
        // Equal lines share alike; one a temperature down weighs 1/e.
        {{50, 50, 0}, 50, 500, {422, 422, 155}},
        // The cap cuts every line past it, even when it is cheap to reach.
        {{50, 40, -260}, 50, 250, {550, 450, 0}},
        // Nothing within the cap, no temperature, or one line: the best.
        {{900, 0, -10}, 100, 300, {1000, 0, 0}},
        {{50, 49, 48}, 0, 300, {1000, 0, 0}},
        {{50}, 100, 300, {1000}},
        // Losing by a lot: the losses count, not the score.
        {{-2000, -2050, -2100}, 50, 500, {665, 245, 90}},
    };
    for (const Case& c : cases) {
        std::vector<int> counts = level_counts(c.scores, c.temperature, c.cap, DRAWS);
        for (size_t i = 0; i < counts.size(); ++i) EXPECT_NEAR(counts[i] / 10.0, c.shares[i], 5) << i;
    }
}

TEST(LevelGames, TheSameSeedAndGamePlayTheSameDrawsAnotherGameOthers) {
    const uint64_t start = 0x1234567890abcdefULL;
    const uint64_t key = 0x0fedcba987654321ULL;
    set_level_seed(42);
    begin_level_game();
    const double form = level_game_form(start);
    const uint64_t draw = level_move_random(start, 10, key);
    // Within a game: the same form, a draw per position.
    EXPECT_EQ(level_game_form(start), form);
    EXPECT_NE(level_move_random(start, 10, key ^ 1), draw);
    EXPECT_NE(level_move_random(start, 12, key), draw);
    // Another game: other draws; another start position: other draws.
    begin_level_game();
    EXPECT_NE(level_move_random(start, 10, key), draw);
    EXPECT_NE(level_game_form(start), form);
    EXPECT_NE(level_move_random(start ^ 1, 10, key), draw);
    // The seed set again: the same games again.
    set_level_seed(42);
    begin_level_game();
    EXPECT_EQ(level_game_form(start), form);
    EXPECT_EQ(level_move_random(start, 10, key), draw);
    set_level_seed(43);
    begin_level_game();
    EXPECT_NE(level_move_random(start, 10, key), draw);
    // The form stays near 1 over many games.
    double low = 10, high = 0;
    for (int i = 0; i < 1000; ++i) {
        begin_level_game();
        const double f = level_game_form(start);
        low = f < low ? f : low;
        high = f > high ? f : high;
    }
    EXPECT_GT(low, 0.6);
    EXPECT_LT(high, 1.6);
    EXPECT_LT(low, 0.85);
    EXPECT_GT(high, 1.15);
    set_level_seed(0);
}

}  // namespace
