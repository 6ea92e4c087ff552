// The soft and hard limits of a search and the rules that move the soft one.
#include "search/time_manager.h"

#include "frontend/engine_state.h"

constexpr double SOFT_SHARE = 1.3;
constexpr double HARD_BUDGETS = 4.5;
constexpr double HARD_CLOCK_SHARE = 0.4;
// An iteration usually takes longer than all the ones before it together.
constexpr double NEXT_ITERATION_SHARE = 0.55;

TimePlan plan_time() {
    TimePlan plan{false, 0, 0};
    const double budget = state.time_per_move;
    if (!(state.clock_budget > 0) || budget != state.clock_budget) return plan;
    double hard = HARD_BUDGETS * budget;
    double cap = HARD_CLOCK_SHARE * state.clock_left;
    if (hard > cap) hard = cap;
    if (hard < budget) hard = budget;
    plan.active = true;
    plan.soft = SOFT_SHARE * budget;
    plan.hard = hard;
    return plan;
}

bool time_to_stop(const TimePlan& plan, double elapsed, int stable_iterations, int score_fall, bool best_changed) {
    if (!plan.active) return false;
    static constexpr double STABILITY[] = {1.6, 1.25, 1.0, 0.85, 0.75, 0.7};
    double scale = STABILITY[stable_iterations < 5 ? stable_iterations : 5];
    if (best_changed) scale *= 1.1;
    if (score_fall > 15) scale *= score_fall > 60 ? 1.5 : score_fall > 30 ? 1.3 : 1.15;
    double soft = plan.soft * scale;
    if (soft > plan.hard) soft = plan.hard;
    return elapsed >= soft * NEXT_ITERATION_SHARE;
}
