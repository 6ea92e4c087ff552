// Clocks: the millisecond clock, and the per-move budget of both protocols:
// CECP's time control ("level"), remaining time ("time") and depth limit
// ("sd"), UCI's clock fields of "go".
#include "frontend/clocks.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/engine_state.h"

// A "time" that arrives before any "level" shares the clock as if the
// period were this many moves, so the budget stays finite.
constexpr int DEFAULT_PERIOD_MOVES = 40;
constexpr int BASE_WORD_SIZE = 128;
// Seconds of the engine's clock that a budget always leaves over.
constexpr double MIN_CLOCK_RESERVE = 1.0;
// The part of the increment a budget adds: most of it, so that the clock
// still grows a little from move to move.
constexpr double INCREMENT_SHARE = 0.8;

// UCI: margins, in milliseconds, between the budget and what the clock
// allows, and the moves a clock without "movestogo" is shared over.
constexpr long long CLOCK_SAFETY_MS = 50;
constexpr long long MOVETIME_SAFETY_MS = 20;
constexpr int DEFAULT_MOVES_TO_GO = 30;

// The base word of the last "level" that had one ("5", "5:30").
static char base_word[BASE_WORD_SIZE] = "";

int32_t millisecond_clock() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Wraps after about 24 days; the search only ever looks at differences.
    return int32_t(uint32_t(uint64_t(ms)));
}

double without_move_overhead(double seconds) {
    double left = seconds - state.move_overhead_ms / 1000.0;
    return left > 0 ? left : 0;
}

void handle_level(const char* line) {
    int moves = 0;
    char word[BASE_WORD_SIZE];
    int read = std::sscanf(line, "level %i %127s", &moves, word);
    if (read < 1) return;
    state.moves_per_period = moves;
    if (read == 2) std::memcpy(base_word, word, sizeof base_word);

    // Minutes and seconds are decimal: GUIs write "0:09", "1:08".
    if (std::strchr(base_word, ':')) {
        std::sscanf(base_word, "%d:%d", &state.base_minutes, &state.base_seconds);
    } else if (std::sscanf(base_word, "%d", &state.base_minutes) == 1) {
        state.base_seconds = 0;
    }
    state.sudden_death = state.moves_per_period <= 0;
    if (state.moves_per_period <= 0) state.moves_per_period = DEFAULT_PERIOD_MOVES;
    if (state.game_clock_started) {
        // During a game (some GUIs send a "level" before every move, with
        // the moves left in the period and the clock as its base) the
        // control holds from the current move on: the next "time" starts a
        // period with all its moves left, and the last budget stays the
        // reserve.
        state.period_moves = state.moves_per_period - 1;
    } else {
        int64_t seconds = int64_t(state.base_minutes) * 60 + state.base_seconds;
        state.time_per_move = without_move_overhead(double(seconds / state.moves_per_period));
    }

    // The increment, in seconds (fractions allowed); a missing one keeps the old value.
    double increment = 0;
    if (std::sscanf(line, "level %*s %*s %lf", &increment) == 1 && std::isfinite(increment))
        state.increment_seconds = increment > 0 ? increment : 0;
}

void handle_time(const char* line) {
    double clock = 0;
    if (std::sscanf(line, "time %lf", &clock) != 1 || !std::isfinite(clock)) return;
    state.engine_clock = clock;
    state.game_clock_started = 1;
    int period = state.moves_per_period > 0 ? state.moves_per_period : DEFAULT_PERIOD_MOVES;
    if (state.period_moves >= period - 1) state.period_moves = 0;
    else state.period_moves++;
    // A clock that is never refilled has no end of period to spend
    // towards: it is shared as if a full period were always left.
    int moves_left = state.sudden_death ? DEFAULT_PERIOD_MOVES : period - state.period_moves;
    double b = (state.engine_clock - 100 * state.time_per_move) / moves_left / 100;
    state.time_per_move = b > 0 ? b : 1.0;
    state.time_per_move += INCREMENT_SHARE * state.increment_seconds;
    // Never more than the clock holds: keep a second (or half of what is
    // left, when that is less) so the move arrives before the flag falls.
    double remaining = state.engine_clock / 100;
    double margin = remaining / 2 < MIN_CLOCK_RESERVE ? remaining / 2 : MIN_CLOCK_RESERVE;
    double limit = remaining - margin;
    if (limit < 0) limit = 0;
    if (state.time_per_move > limit) state.time_per_move = limit;
    state.time_per_move = without_move_overhead(state.time_per_move);
    // The default search plans around a budget from the clock.
    state.clock_budget = state.time_per_move;
    state.clock_left = remaining - state.move_overhead_ms / 1000.0;
}

void handle_sd(const char* line) { std::sscanf(line, "sd %i", &state.max_depth); }

long long uci_budget_ms(bool clock_given, long long time_left, long long increment, long long moves_to_go,
                        long long move_time) {
    long long budget = -1;
    // A clock at or below zero still gets the shortest search.
    long long left = time_left > 0 ? time_left : 0;
    if (clock_given) {
        if (increment < 0) increment = 0;
        long long moves = moves_to_go > 0 ? moves_to_go : DEFAULT_MOVES_TO_GO;
        budget = left / moves + increment * 4 / 5;
        // Keep back a tenth of the clock, at least CLOCK_SAFETY_MS, for
        // answering on a busy machine; never more than half of it.
        long long reserve = left / 10 > CLOCK_SAFETY_MS ? left / 10 : CLOCK_SAFETY_MS;
        long long cap = left - reserve;
        if (cap < left / 2) cap = left / 2;
        if (budget > cap) budget = cap;
        if (budget < 1) budget = 1;
    }
    if (move_time > 0) {
        long long margin = move_time / 10 < MOVETIME_SAFETY_MS ? move_time / 10 : MOVETIME_SAFETY_MS;
        long long fixed = move_time - margin;
        if (budget < 0 || fixed < budget) budget = fixed;
    }
    // What the GUI and the network lose comes off every budget.
    if (budget >= 0) {
        budget -= state.move_overhead_ms;
        if (budget < 1) budget = 1;
    }
    return budget;
}
