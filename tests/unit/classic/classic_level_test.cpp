// Strength levels of the frozen search: its limits by level and its noisy
// choice among the best root lines.
#include "search/classic/classic_level.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
