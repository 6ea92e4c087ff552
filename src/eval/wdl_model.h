// The win-draw-loss model of a search score: what share of games the side
// to move wins, draws and loses from a score, as the engine's own games
// showed it (scripts/wdl_fit.mjs fits the two numbers again when the
// evaluation changes).
#pragma once

// win = 1 / (1 + exp(-(score - a) / b)), loss the same for -score, draw the rest.
constexpr double WDL_MODEL_A = 252.3;
constexpr double WDL_MODEL_B = 203.0;

// Shares in per mille, summing to 1000.
struct WdlShares {
    int win;
    int draw;
    int loss;
};

// Scores in the mate range are a certain win or loss.
WdlShares wdl_from_score(int score);
