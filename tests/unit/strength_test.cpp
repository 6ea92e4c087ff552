// Strength levels: the default search's level table, its choice among root
// lines and the randomness of a game; the frozen search's limits and choice.
#include <vector>

#include <gtest/gtest.h>

#include "search/classic/classic_level.h"
#include "search/strength.h"

namespace {

TEST(ClassicLevelLimits, GrowWithTheLevelAndAreHeldToTheScale) {
    ClassicLevelLimits previous = classic_level_limits(CLASSIC_LEVEL_MIN_ELO);
    EXPECT_GE(previous.depth, 1);
    EXPECT_GE(previous.nodes, 1u);
    for (int elo = CLASSIC_LEVEL_MIN_ELO + 10; elo <= CLASSIC_LEVEL_FULL_ELO; elo += 10) {
        ClassicLevelLimits limits = classic_level_limits(elo);
        EXPECT_GE(limits.depth, previous.depth) << elo;
        EXPECT_GE(limits.nodes, previous.nodes) << elo;
        EXPECT_LE(limits.candidates, previous.candidates) << elo;
        EXPECT_LE(limits.noise, previous.noise) << elo;
        EXPECT_GE(limits.candidates, 1) << elo;
        EXPECT_GE(limits.noise, 0) << elo;
        previous = limits;
    }
    // Outside the scale: its ends.
    struct Case {
        int elo;
        int same_as;
    };
    for (Case c : {Case{0, CLASSIC_LEVEL_MIN_ELO}, Case{-5000, CLASSIC_LEVEL_MIN_ELO}, Case{3000, CLASSIC_LEVEL_FULL_ELO}}) {
        ClassicLevelLimits a = classic_level_limits(c.elo);
        ClassicLevelLimits b = classic_level_limits(c.same_as);
        EXPECT_EQ(a.depth, b.depth) << c.elo;
        EXPECT_EQ(a.nodes, b.nodes) << c.elo;
        EXPECT_EQ(a.candidates, b.candidates) << c.elo;
        EXPECT_EQ(a.noise, b.noise) << c.elo;
    }
}

// How often each of the lines is chosen in `draws` draws.
std::vector<int> choice_counts(const std::vector<int>& scores, ClassicLevelLimits limits, int draws, uint64_t seed) {
    std::vector<ClassicCandidate> lines;
    for (size_t i = 0; i < scores.size(); ++i) lines.push_back({Move(i + 1), scores[i]});
    std::vector<int> counts(scores.size(), 0);
    RandomState random = {seed};
    for (int i = 0; i < draws; ++i) counts[size_t(classic_choose_line(lines.data(), int(lines.size()), limits, random))]++;
    return counts;
}

TEST(ClassicChooseLine, NoNoiseOrOneLinePlaysTheBest) {
    struct Case {
        std::vector<int> scores;
        int candidates;
        int noise;
    };
    for (const Case& c : {Case{{50, 40, 30}, 3, 0}, Case{{50}, 3, 200}, Case{{50, 40, 30}, 1, 200}}) {
        std::vector<int> counts = choice_counts(c.scores, {1, 1000, c.candidates, c.noise}, 200, 7);
        EXPECT_EQ(counts[0], 200);
    }
}

TEST(ClassicChooseLine, NoiseFavoursBetterLinesAndStaysAmongTheCandidates) {
    const std::vector<int> scores = {100, 90, 60, 0, -300, -900};
    constexpr int DRAWS = 20000;
    std::vector<int> counts = choice_counts(scores, {1, 1000, 5, 60}, DRAWS, 11);
    // Better lines more often, the one past the candidates never; a line
    // 400 centipawns down almost never.
    for (size_t i = 1; i < 4; ++i) EXPECT_GT(counts[i - 1], counts[i]) << i;
    EXPECT_GT(counts[1], DRAWS / 10);
    EXPECT_LT(counts[4], DRAWS / 1000);
    EXPECT_EQ(counts[5], 0);
    // The same seed, the same choices; the other seed, other ones.
    EXPECT_EQ(choice_counts(scores, {1, 1000, 5, 60}, DRAWS, 11), counts);
    EXPECT_NE(choice_counts(scores, {1, 1000, 5, 60}, DRAWS, 12), counts);
}

TEST(ClassicChooseLine, MoreNoisePlaysTheBestLessOften) {
    const std::vector<int> scores = {100, 80, 50, 20, 0, -50};
    int previous = 20001;
    for (int noise : {0, 20, 60, 150, 400}) {
        int best = choice_counts(scores, {1, 1000, 6, noise}, 20000, 3)[0];
        EXPECT_LT(best, previous) << noise;
        previous = best;
    }
}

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
