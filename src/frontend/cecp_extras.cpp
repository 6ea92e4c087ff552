/*
 * Answers a group of CECP commands ahead of the command table. The first word of a line is
 * compared with one name after another, and the handlers here get the whole line because they scan
 * their own arguments from it. A result of 1 means the line is dealt with, 0 passes it on to the
 * table. The budget set by "st" lives in state.fixed_move_time, where 0 means none: "level" clears
 * it and "time" has to respect it.
 */
#include "frontend/cecp_extras.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/bench.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/options.h"
#include "frontend/play.h"
#include "frontend/position_text.h"
#include "frontend/words.h"
#include "search/root.h"

namespace {

// What is kept back of an "st" budget for answering in time.
constexpr double FIXED_TIME_MARGIN = 0.05;
constexpr double MIN_FIXED_TIME = 0.001;

// "undo" (one ply) and "remove" (two).
void take_back(int plies) {
    if (take_back_plies(plies)) print_board();
}

void handle_ping(const char* line) {
    char argument[64];
    if (std::sscanf(line, "%*s %63s", argument) == 1) {
        std::printf("pong %s\n", argument);
    } else {
        std::printf("pong\n");
    }
    std::fflush(stdout);
}

void handle_st(const char* line) {
    double seconds = 0;
    // Written as a negated test so that a NaN, which sscanf can read, is refused along with zero
    // and negative times; the old budget then stays.
    if (std::sscanf(line, "%*s %lf", &seconds) != 1 || !(seconds > 0)) return;
    // A tenth of the time, capped at 0.05 s: "st 0.2" keeps back 0.02 and leaves 0.18, "st 5"
    // keeps back 0.05 and leaves 4.95.
    double margin = seconds / 10 < FIXED_TIME_MARGIN ? seconds / 10 : FIXED_TIME_MARGIN;
    // Never 0, which would mean no "st" at all.
    double budget = without_move_overhead(seconds - margin);
    state.fixed_move_time = budget > MIN_FIXED_TIME ? budget : MIN_FIXED_TIME;
    state.time_per_move = state.fixed_move_time;
}

// "egtpath syzygy PATH": the path runs to the end of the line; other kinds
// of tables are not known.
void handle_egtpath(const char* line) {
    char kind[16];
    int end = 0;
    // sscanf does not count %n in its result, so success is 1 and end shows whether the scan got
    // that far. The blank before %n skips the gap, so line + end is where the path starts.
    if (std::sscanf(line, "%*s %15s %n", kind, &end) != 1 || end == 0 || std::strcmp(kind, "syzygy") != 0) return;
    char path[LINE_SIZE];
    std::snprintf(path, sizeof path, "%s", line + end);
    // Only trailing blanks go; those inside the path are kept.
    size_t length = std::strlen(path);
    while (length > 0 && is_blank(path[length - 1])) path[--length] = 0;
    set_syzygy_path(path);
}

bool is_accepted_silently(const char* word) {
    static const char* const WORDS[] = {"post",     "nopost",   "computer", "name", "rating",
                                        "accepted", "rejected", "."};
    for (const char* accepted : WORDS) {
        if (same_word(word, accepted)) return true;
    }
    return false;
}

}  // namespace

int handle_cecp_extra(const char* word, const char* line) {
    if (same_word(word, "level")) {
        state.fixed_move_time = 0;
        return 0;
    }
    if (same_word(word, "time")) {
        if (!(state.fixed_move_time > 0)) return 0;
        // handle_time runs first because the next line must overwrite whatever budget it sets.
        handle_time(line);
        state.time_per_move = state.fixed_move_time;
        return 1;
    }
    if (same_word(word, "ping")) {
        handle_ping(line);
    } else if (same_word(word, "st")) {
        handle_st(line);
    } else if (same_word(word, "undo")) {
        take_back(1);
    } else if (same_word(word, "remove")) {
        take_back(2);
    } else if (same_word(word, "bench")) {
        run_bench();
    } else if (same_word(word, "hard")) {
        state.ponder_on = 1;
    } else if (same_word(word, "easy")) {
        state.ponder_on = 0;
    } else if (same_word(word, "analyze")) {
        // Only the flag changes here; no search is started by this branch.
        state.analyzing = 1;
    } else if (same_word(word, "exit")) {
        state.analyzing = 0;
    } else if (same_word(word, "hint")) {
        print_hint();
    } else if (same_word(word, "option")) {
        handle_cecp_option(line);
    } else if (same_word(word, "egtpath")) {
        handle_egtpath(line);
    } else if (same_word(word, "edit")) {
        // The position is set up with setboard; the game is out of the
        // engine's hands meanwhile.
        forget_expected_reply();
    } else if (!is_accepted_silently(word)) {
        return 0;
    }
    return 1;
}
