/*
 * Turns a score into win, draw and loss shares by reading one logistic curve at the score and at
 * its negation.
 */
#include "eval/wdl_model.h"

#include <cmath>

#include "board/types.h"

namespace {

int per_mille_won(int score) {
    double share = 1.0 / (1.0 + std::exp(-(double(score) - WDL_MODEL_A) / WDL_MODEL_B));
    return int(std::lround(1000.0 * share));
}

}  // namespace

WdlShares wdl_from_score(int score) {
    if (score >= MATE_RANGE_START) return {1000, 0, 0};
    if (score <= -MATE_RANGE_START) return {0, 0, 1000};
    // Score 0 gives 224 for both win and loss, leaving 552 for the draw.
    int win = per_mille_won(score);
    int loss = per_mille_won(-score);
    if (win + loss > 1000) loss = 1000 - win;
    return {win, 1000 - win - loss, loss};
}
