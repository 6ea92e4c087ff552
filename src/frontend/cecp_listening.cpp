#include "frontend/cecp_listening.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/input_poll.h"
#include "frontend/position_text.h"
#include "frontend/words.h"
#include "search/root.h"
#include "search/search_threads.h"
#include "search/tt.h"

CecpThinking thinking;

namespace {

constexpr int WORD_SIZE = 64;

// The first two blank-delimited words of line (cut to WORD_SIZE - 1).
void two_words(const char* line, char* first, char* second) {
    first[0] = second[0] = 0;
    for (char* word : {first, second}) {
        while (*line && is_blank(*line)) ++line;
        int n = 0;
        while (*line && !is_blank(*line)) {
            if (n < WORD_SIZE - 1) word[n++] = *line;
            ++line;
        }
        word[n] = 0;
    }
}

bool is_one_of(const char* word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (same_word(word, w)) return true;
    }
    return false;
}

// "memory" with the size the table has, or "cores" with the count in
// force (or none): GUIs send them before every search, and they change
// nothing, so the search goes on.
bool changes_nothing(const char* word, const char* argument) {
    char* end = nullptr;
    long long number = std::strtoll(argument, &end, 0);
    const bool given = end != argument;
    if (same_word(word, "memory")) return given && number >= 1 && number <= MAX_MEMORY_MB && tt_keeps_table(int(number));
    if (same_word(word, "cores")) {
        if (!given || number < 1) return true;
        return (number < MAX_SEARCH_THREADS ? number : MAX_SEARCH_THREADS) == state.search_threads;
    }
    return false;
}

int stop_and_abandon() {
    thinking.abandoned = 1;
    request_stop();
    return LINE_WAITS;
}

// "stat01: time nodes depth moves-left moves-total current-move".
void print_search_status() {
    long centiseconds = long(int32_t(uint32_t(millisecond_clock()) - uint32_t(state.search_start_ticks)) / 10);
    // A position without a legal move has no move to name.
    char move[9] = "";
    if (root_progress.move) {
        move[0] = ' ';
        move_text(root_progress.move, move + 1);
    }
    unsigned long long nodes = state.node_count + helper_node_count();
    std::printf("stat01: %ld %llu %d %d %d%s\n", centiseconds, nodes, root_progress.depth,
                root_progress.move_count - root_progress.move_number, root_progress.move_count, move);
    std::fflush(stdout);
}

int line_while_pondering(char* line, const char* word, const char* argument) {
    if (same_word(word, "time") || same_word(word, "otim") || same_word(word, "level")) {
        // The clock commands work on the move's budget, not on the ponder
        // search's open end.
        double open_end = state.time_per_move;
        state.time_per_move = thinking.move_budget;
        run_cecp_command(line);
        thinking.move_budget = state.time_per_move;
        state.time_per_move = open_end;
        return LINE_HANDLED;
    }
    if (same_word(word, "ping")) {
        run_cecp_command(line);
        return LINE_HANDLED;
    }
    if (same_word(word, "hint")) {
        std::printf("Hint: %s\n", thinking.ponder_move);
        std::fflush(stdout);
        return LINE_HANDLED;
    }
    if (same_word(word, "?")) return LINE_HANDLED;
    if (std::strstr(word, "usermove") && same_word(argument, thinking.ponder_move)) {
        // Ponder hit: from here on this is the search of the engine's move,
        // and the time it has run counts as spent on it.
        thinking.ponder_hit = 1;
        thinking.kind = THINKING_ON_MOVE;
        state.time_per_move = thinking.move_budget;
        if (thinking.finished) request_stop();
        return LINE_HANDLED;
    }
    return stop_and_abandon();
}

}  // namespace

int cecp_line_during_search(char* line) {
    char word[WORD_SIZE];
    char argument[WORD_SIZE];
    two_words(line, word, argument);
    if (!word[0]) return LINE_HANDLED;
    if (thinking.kind != THINKING_ON_MOVE && changes_nothing(word, argument)) {
        // The table's size is taken as given ("memory 60" for a table of 64).
        if (same_word(word, "memory")) run_cecp_command(line);
        return LINE_HANDLED;
    }
    switch (thinking.kind) {
    case THINKING_PONDER:
        return line_while_pondering(line, word, argument);
    case THINKING_ANALYSIS:
        if (same_word(word, ".")) {
            print_search_status();
            return LINE_HANDLED;
        }
        if (same_word(word, "?")) return LINE_HANDLED;
        return stop_and_abandon();
    default:
        if (same_word(word, "?")) {
            request_stop();
            return LINE_HANDLED;
        }
        if (is_one_of(word, {"force", "new", "setboard", "quit", "result", "undo", "remove"})) return stop_and_abandon();
        return LINE_WAITS;
    }
}
