#include "frontend/cecp_extras.h"

#include <cstdio>
#include <cstring>

#include "frontend/bench.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/options.h"
#include "frontend/play.h"
#include "frontend/position_text.h"
#include "frontend/words.h"

namespace {

// What is kept back of an "st" budget for answering in time.
constexpr double FIXED_TIME_MARGIN = 0.05;

char game_start_line[LINE_SIZE];
// The side to move at the start: a start line whose side field is neither
// w nor b leaves the side as it was before it.
int game_start_side = WHITE;
Move game_moves[MAX_GAME_PLIES];
int game_move_count = 0;
int game_record_valid = 0;

// Sets the game position up again from the start of the record and plays
// its first `moves` moves, keeping the game record as the move commands do.
bool replay_game(int moves) {
    state.side_to_move = game_start_side;
    if (!setup_position_quiet(game_start_line)) return false;
    state.game_ply = 0;
    record_key(0, game_board[KEY_WORD]);
    for (int i = 0; i < moves; ++i) apply_game_move(game_moves[i]);
    game_move_count = moves;
    return true;
}

// "undo" (one ply) and "remove" (two): only when the record is complete and
// agrees with the game, and holds enough moves.
void take_back(int plies) {
    if (!game_record_valid || game_move_count != state.game_ply || game_move_count < plies) return;
    if (replay_game(game_move_count - plies)) print_board();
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
    if (std::sscanf(line, "%*s %lf", &seconds) != 1 || !(seconds > 0)) return;
    double margin = seconds / 10 < FIXED_TIME_MARGIN ? seconds / 10 : FIXED_TIME_MARGIN;
    state.fixed_move_time = seconds - margin;
    state.time_per_move = state.fixed_move_time;
}

bool is_accepted_silently(const char* word) {
    static const char* const WORDS[] = {"post",     "nopost",   "computer", "name", "rating",
                                        "accepted", "rejected", "variant",  "."};
    for (const char* accepted : WORDS) {
        if (same_word(word, accepted)) return true;
    }
    return false;
}

}  // namespace

void note_game_start(const char* setboard_line) {
    size_t length = std::strlen(setboard_line);
    game_record_valid = length < sizeof game_start_line;
    game_move_count = 0;
    game_start_side = state.side_to_move;
    if (game_record_valid) std::memcpy(game_start_line, setboard_line, length + 1);
}

void note_game_move(Move m) {
    if (!game_record_valid) return;
    if (game_move_count >= MAX_GAME_PLIES) {
        game_record_valid = 0;
        return;
    }
    game_moves[game_move_count++] = m;
}

int handle_cecp_extra(const char* word, const char* line) {
    if (same_word(word, "level")) {
        state.fixed_move_time = 0;
        return 0;
    }
    if (same_word(word, "time")) {
        if (!(state.fixed_move_time > 0)) return 0;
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
        state.analyzing = 1;
    } else if (same_word(word, "exit")) {
        state.analyzing = 0;
    } else if (same_word(word, "hint")) {
        print_hint();
    } else if (same_word(word, "option")) {
        handle_cecp_option(line);
    } else if (!is_accepted_silently(word)) {
        return 0;
    }
    return 1;
}
