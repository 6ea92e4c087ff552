// Time use of the default search (its constants in search_params.h). The
// front end sets a budget per move (state.time_per_move); when that budget
// came from a clock (state.clock_budget), the search treats it as the usual
// length of a move:
// it stops after an iteration once a share of it is used (less when the best
// move has stayed the same, more when it changes or the score falls), does
// not start an iteration it is unlikely to finish, and never passes a hard
// limit of a few budgets, well inside the clock.
#pragma once

struct TimePlan {
    bool active;
    double soft;
    double hard;
};

// The plan for a search with this budget per move (seconds): active when
// the budget is the one the front end worked out from the clock
// (clock_budget, 0 for none), its hard limit within a share of what the
// clock holds (clock_left, seconds).
TimePlan plan_time(double budget, double clock_budget, double clock_left);

// After a completed iteration: whether to stop, given how many iterations
// the best move has stayed the same and how far the score fell since the
// last iteration (centipawns, positive for a fall).
bool time_to_stop(const TimePlan& plan, double elapsed, int stable_iterations, int score_fall, bool best_changed);
