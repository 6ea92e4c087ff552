// Every tunable of the default search, by the step that uses it: a margin,
// a depth limit or a divisor is named here once, so that a tuner or an
// experiment reaches each of them in one place.
#pragma once

// Aspiration windows at the root (iterate.cpp): the first window is
// ASPIRATION_WINDOW either side of the last score from ASPIRATION_DEPTH on;
// a fail widens it by half, and past ASPIRATION_FULL_WIDTH the window opens.
constexpr int ASPIRATION_DEPTH = 4;
constexpr int ASPIRATION_WINDOW = 20;
constexpr int ASPIRATION_FULL_WIDTH = 1000;

// Late-move reductions: LMR_BASE + log(depth) * log(move number) / LMR_DIVISOR
// plies, from LMR_MIN_DEPTH on; a quiet move's history lessens them by one
// ply per LMR_HISTORY_DIVISOR.
constexpr double LMR_BASE = 0.75;
constexpr double LMR_DIVISOR = 2.25;
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_HISTORY_DIVISOR = 8000;

// Reverse futility: up to RFP_MAX_DEPTH, an evaluation RFP_MARGIN a ply
// (one ply less when improving) above beta stands.
constexpr int RFP_MAX_DEPTH = 8;
constexpr int RFP_MARGIN = 80;

// Null move from NULL_MOVE_MIN_DEPTH on: the reduction is NULL_MOVE_BASE
// plies, one more each NULL_MOVE_DEPTH_DIVISOR plies of depth, and one more
// each NULL_MOVE_EVAL_DIVISOR above beta, at most NULL_MOVE_EVAL_MAX of those.
constexpr int NULL_MOVE_MIN_DEPTH = 3;
constexpr int NULL_MOVE_BASE = 3;
constexpr int NULL_MOVE_DEPTH_DIVISOR = 4;
constexpr int NULL_MOVE_EVAL_DIVISOR = 200;
constexpr int NULL_MOVE_EVAL_MAX = 3;

// Internal iterative reduction from IIR_MIN_DEPTH on.
constexpr int IIR_MIN_DEPTH = 4;

// Pruning in the move loop. Late moves: a quiet move past
// (LMP_BASE + depth * depth) / (2 - improving) moves. Futility: up to
// FUTILITY_MAX_DEPTH of reduced depth, a quiet move whose evaluation plus
// FUTILITY_BASE + FUTILITY_MARGIN a ply cannot reach alpha. Exchanges: a
// quiet move losing more than SEE_QUIET_MARGIN times the reduced depth
// squared (up to SEE_QUIET_MAX_DEPTH), a capture losing more than
// SEE_CAPTURE_MARGIN a ply (up to SEE_CAPTURE_MAX_DEPTH).
constexpr int LMP_BASE = 3;
constexpr int FUTILITY_MAX_DEPTH = 8;
constexpr int FUTILITY_BASE = 100;
constexpr int FUTILITY_MARGIN = 100;
constexpr int SEE_QUIET_MAX_DEPTH = 8;
constexpr int SEE_QUIET_MARGIN = 25;
constexpr int SEE_CAPTURE_MAX_DEPTH = 6;
constexpr int SEE_CAPTURE_MARGIN = 100;

// Quiescence on the hand-written evaluation: a capture that cannot lift the
// stand pat to within QUIESCENCE_DELTA of alpha is left out (on the net it
// costs strength: the net's men are worth more than the exchange values).
constexpr int QUIESCENCE_DELTA = 200;

// The histories (history.h): entries move toward +-HISTORY_MAX; a cutoff at
// depth d is worth d * d * HISTORY_BONUS_SQUARE + d * HISTORY_BONUS_LINEAR,
// at most HISTORY_BONUS_MAX; a capture's history counts one part in
// CAPTURE_HISTORY_DIVISOR of its order (the victim's value times
// CAPTURE_VICTIM_WEIGHT).
constexpr int HISTORY_MAX = 16384;
constexpr int HISTORY_BONUS_SQUARE = 16;
constexpr int HISTORY_BONUS_LINEAR = 32;
constexpr int HISTORY_BONUS_MAX = 1600;
constexpr int CAPTURE_VICTIM_WEIGHT = 16;
constexpr int CAPTURE_HISTORY_DIVISOR = 8;

// Time (time_manager.cpp): the soft limit is TIME_SOFT_SHARE budgets, the
// hard one TIME_HARD_BUDGETS budgets but at most TIME_HARD_CLOCK_SHARE of
// the clock; the next iteration starts only while less than
// TIME_NEXT_ITERATION_SHARE of the soft limit is used. The soft limit is
// scaled by TIME_STABILITY[iterations the best move stayed] (the last entry
// from then on), by TIME_BEST_CHANGED when it just changed, and by the score's
// fall since the last iteration: TIME_FALL_SMALL past TIME_FALL_SMALL_CP,
// TIME_FALL_MEDIUM past TIME_FALL_MEDIUM_CP, TIME_FALL_LARGE past
// TIME_FALL_LARGE_CP.
constexpr double TIME_SOFT_SHARE = 1.3;
constexpr double TIME_HARD_BUDGETS = 4.5;
constexpr double TIME_HARD_CLOCK_SHARE = 0.4;
constexpr double TIME_NEXT_ITERATION_SHARE = 0.55;
constexpr double TIME_STABILITY[] = {1.6, 1.25, 1.0, 0.85, 0.75, 0.7};
constexpr int TIME_STABILITY_COUNT = int(sizeof TIME_STABILITY / sizeof TIME_STABILITY[0]);
constexpr double TIME_BEST_CHANGED = 1.1;
constexpr int TIME_FALL_SMALL_CP = 15;
constexpr int TIME_FALL_MEDIUM_CP = 30;
constexpr int TIME_FALL_LARGE_CP = 60;
constexpr double TIME_FALL_SMALL = 1.15;
constexpr double TIME_FALL_MEDIUM = 1.3;
constexpr double TIME_FALL_LARGE = 1.5;
