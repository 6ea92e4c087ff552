#include <gtest/gtest.h>

#include "board/types.h"
#include "eval/wdl_model.h"

// Shares of every score add up to 1000 and are mirrored for the other side;
// the win share grows with the score, the loss share falls.
TEST(WdlModel, SharesSumMirrorAndGrowWithTheScore) {
    WdlShares last = wdl_from_score(-3000);
    for (int score = -3000; score <= 3000; score += 7) {
        WdlShares shares = wdl_from_score(score);
        WdlShares mirrored = wdl_from_score(-score);
        EXPECT_EQ(shares.win + shares.draw + shares.loss, 1000) << score;
        EXPECT_GE(shares.draw, 0) << score;
        EXPECT_EQ(shares.win, mirrored.loss) << score;
        EXPECT_EQ(shares.draw, mirrored.draw) << score;
        EXPECT_GE(shares.win, last.win) << score;
        EXPECT_LE(shares.loss, last.loss) << score;
        last = shares;
    }
}

TEST(WdlModel, EvenScoresAreMostlyDrawsAndMatesAreCertain) {
    WdlShares even = wdl_from_score(0);
    EXPECT_EQ(even.win, even.loss);
    EXPECT_GT(even.draw, even.win);
    WdlShares mate = wdl_from_score(MATE_SCORE);
    EXPECT_EQ(mate.win, 1000);
    WdlShares mated = wdl_from_score(-MATE_SCORE - 40);
    EXPECT_EQ(mated.loss, 1000);
    // Far beyond the evaluation (a table's win) the model is sure too.
    EXPECT_EQ(wdl_from_score(20000).win, 1000);
}
