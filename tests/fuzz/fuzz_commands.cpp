// Fuzz target for the command stream: the input is cut into lines as the
// command loop reads them (pieces of at most 255 characters, each ending at a
// newline or at the size limit) and every piece goes to dispatch_command.
//
// Every input starts from a fresh engine state with a small table. Searches
// are kept tiny: after each line the depth limit is cut to 2 and the time
// budget to 10 ms, commands that run long fixed work are skipped, and table
// sizes above a few megabytes are not asked for. After each line the game
// position, when there is one, must be consistent and carry a matching key.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/types.h"
#include "frontend/commands.h"
#include "frontend/engine_state.h"
#include "frontend/move_legality.h"
#include "frontend/position_text.h"
#include "fuzz_support.h"
#include "search/tt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int FUZZ_MAX_DEPTH = 2;
constexpr double FUZZ_MAX_TIME = 0.01;
constexpr unsigned long long FUZZ_MAX_MEMORY_MB = 4;
constexpr int FUZZ_MEMORY_MB = 1;

// The first blank-delimited word of the line, as the dispatcher sees it.
void first_word(const char* line, char* word, size_t size) {
    while (*line && std::isspace((unsigned char)*line)) ++line;
    size_t n = 0;
    while (line[n] && !std::isspace((unsigned char)line[n]) && n + 1 < size) {
        word[n] = line[n];
        ++n;
    }
    word[n] = 0;
}

// True when a number read from any digit of the line on (decimal, octal or
// hexadecimal, as "%i" would) is above `limit`.
bool has_number_above(const char* line, unsigned long long limit) {
    for (const char* p = line; *p; ++p)
        if (std::isdigit((unsigned char)*p) && std::strtoull(p, nullptr, 0) > limit) return true;
    return false;
}

// Lines that would run long fixed-depth work or allocate a large table.
bool skip_line(const char* line) {
    char word[LINE_SIZE];
    first_word(line, word, sizeof word);
    if (std::strcmp(word, "perft") == 0 || std::strcmp(word, "test") == 0 || std::strcmp(word, "bench") == 0)
        return true;
    if (std::strcmp(word, "memory") == 0 || std::strcmp(word, "setoption") == 0)
        return has_number_above(line, FUZZ_MAX_MEMORY_MB);
    return false;
}

void clamp_search_limits() {
    if (state.max_depth > FUZZ_MAX_DEPTH) state.max_depth = FUZZ_MAX_DEPTH;
    if (!(state.time_per_move <= FUZZ_MAX_TIME)) state.time_per_move = FUZZ_MAX_TIME;
}

void reset_engine() {
    state = EngineState{};
    state.memory_mb = FUZZ_MEMORY_MB;
    game_board = Board{};
    game_squares = Squares{};
    tt_init();
    clamp_search_limits();
}

void check_game_position(const char* line) {
    bool no_board = board_all_zero(game_board);
    bool no_squares = squares_all_zero(game_squares);
    if (no_board && no_squares) return;  // no game set up yet
    FUZZ_CHECK(!no_squares, "Board set up but Squares all zero after \"%s\"", line);
    check_board_consistent(game_board, game_squares, line);
    FUZZ_CHECK(state.side_to_move == WHITE || state.side_to_move == BLACK, "side to move %d after \"%s\"",
               state.side_to_move, line);
    FUZZ_CHECK(key_matches(game_board, state.side_to_move, state.last_move),
               "game key differs from compute_key after \"%s\"", line);
}

// The second blank-delimited word (the move text of "usermove"), bounded.
bool second_word(const char* line, char* out, size_t size) {
    while (*line && std::isspace((unsigned char)*line)) ++line;
    while (*line && !std::isspace((unsigned char)*line)) ++line;
    while (*line && std::isspace((unsigned char)*line)) ++line;
    if (!*line) return false;
    size_t n = 0;
    while (line[n] && !std::isspace((unsigned char)line[n]) && n + 1 < size) {
        out[n] = line[n];
        ++n;
    }
    out[n] = 0;
    return true;
}

// The game as it stood before a line that must leave it alone.
EngineState saved_state;
Board saved_board;
Squares saved_squares;

void save_game() {
    saved_state = state;
    saved_board = game_board;
    saved_squares = game_squares;
}

void check_game_unchanged(const char* line, const char* why) {
    FUZZ_CHECK(std::memcmp(game_board.data(), saved_board.data(), sizeof(Board)) == 0 &&
                   std::memcmp(game_squares.data(), saved_squares.data(), sizeof(Squares)) == 0,
               "%s changed the position: \"%s\"", why, line);
    FUZZ_CHECK(state.side_to_move == saved_state.side_to_move && state.game_ply == saved_state.game_ply &&
                   state.last_move == saved_state.last_move && state.force_mode == saved_state.force_mode &&
                   state.search_started == saved_state.search_started &&
                   state.setboard_en_passant == saved_state.setboard_en_passant &&
                   std::memcmp(state.key_history, saved_state.key_history, sizeof(state.key_history)) == 0,
               "%s changed the game record: \"%s\"", why, line);
}

// What a line must leave alone: an illegal "usermove" and a "setboard" that
// is not a position change nothing. Returns the reason, or nullptr.
const char* must_leave_game_alone(const char* line) {
    char word[LINE_SIZE];
    first_word(line, word, sizeof word);
    if (std::strstr(word, "usermove")) {
        char text[LINE_SIZE];
        if (!second_word(line, text, sizeof text)) return "usermove without text";
        if (legal_move_from_text(text, state.side_to_move) == 0) return "illegal usermove";
        return nullptr;
    }
    if (std::strcmp(word, "setboard") == 0) {
        // Try the set-up on the side and put everything back.
        // The handler gets the line from its first word on.
        const char* command = line;
        while (*command && std::isspace((unsigned char)*command)) ++command;
        save_game();
        bool accepted = setup_position_quiet(command);
        state = saved_state;
        game_board = saved_board;
        game_squares = saved_squares;
        return accepted ? nullptr : "refused setboard";
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Board printouts and thinking lines go nowhere; a search that looks at
    // standard input finds it at its end.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    if (!std::freopen("/dev/null", "r", stdin)) return 0;
    init_attack_tables();
    init_leaper_tables();
    state.memory_mb = FUZZ_MEMORY_MB;
    tt_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_engine();
    char line[LINE_SIZE];
    size_t pos = 0;
    while (pos < size) {
        // One piece as fgets would read it: up to 255 bytes, the newline included.
        size_t n = 0;
        while (pos < size && n < LINE_SIZE - 1) {
            char c = char(data[pos++]);
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = 0;
        if (skip_line(line)) continue;
        const char* alone = must_leave_game_alone(line);
        if (alone) save_game();
        int end = dispatch_command(line);
        clamp_search_limits();
        if (alone) check_game_unchanged(line, alone);
        check_game_position(line);
        if (end) break;
    }
    return 0;
}
