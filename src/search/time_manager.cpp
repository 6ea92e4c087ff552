// The soft and hard limits of a search and the rules that move the soft one.
#include "search/time_manager.h"

#include "search/search_params.h"

TimePlan plan_time(double budget, double clock_budget, double clock_left) {
    TimePlan plan{false, 0, 0};
    if (!(clock_budget > 0) || budget != clock_budget) return plan;
    double hard = TIME_HARD_BUDGETS * budget;
    double cap = TIME_HARD_CLOCK_SHARE * clock_left;
    if (hard > cap) hard = cap;
    if (hard < budget) hard = budget;
    plan.active = true;
    plan.soft = TIME_SOFT_SHARE * budget;
    plan.hard = hard;
    return plan;
}

bool time_to_stop(const TimePlan& plan, double elapsed, int stable_iterations, int score_fall, bool best_changed) {
    if (!plan.active) return false;
    const int last = TIME_STABILITY_COUNT - 1;
    double scale = TIME_STABILITY[stable_iterations < last ? stable_iterations : last];
    if (best_changed) scale *= TIME_BEST_CHANGED;
    if (score_fall > TIME_FALL_SMALL_CP) {
        scale *= score_fall > TIME_FALL_LARGE_CP    ? TIME_FALL_LARGE
                 : score_fall > TIME_FALL_MEDIUM_CP ? TIME_FALL_MEDIUM
                                                    : TIME_FALL_SMALL;
    }
    double soft = plan.soft * scale;
    if (soft > plan.hard) soft = plan.hard;
    // An iteration usually takes longer than all the ones before it together.
    return elapsed >= soft * TIME_NEXT_ITERATION_SHARE;
}
