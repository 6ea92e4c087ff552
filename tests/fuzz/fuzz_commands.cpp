// Fuzz target for the command stream: the input is cut into lines as the
// command loop reads them (at each newline; the first 255 characters of a
// line, the rest thrown away) and every line goes to dispatch_command.
//
// Every input starts from a fresh engine state with a small table. Searches
// are kept tiny: after each line the depth limit is cut to 2 and the time
// budget to 10 ms, commands that run long fixed work are skipped, and table
// sizes above a few megabytes are not asked for. After each line the game
// position, when there is one, must be consistent and carry a matching key;
// an illegal "usermove" and a refused "setboard" must change nothing.
//
// UCI mode reads standard input itself once "uci" has started it, so the
// rest of the input after a "uci" line goes to the engine through a pipe on
// standard input, one line per newline as that reader splits it, and always
// followed by a "quit" (the reader keeps its buffer from run to run, and the
// pipe never reaches its end, so every run leaves it empty). Each "go" there
// gets a 10 ms move time, "go perft" two plies at most, "infinite" and "quit"
// lines are taken out.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "board/attacks.h"
#include "board/types.h"
#include "frontend/commands.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/move_legality.h"
#include "frontend/position_text.h"
#include "fuzz_support.h"
#include "search/choose_search.h"
#include "search/tt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int FUZZ_MAX_DEPTH = 2;
constexpr double FUZZ_MAX_TIME = 0.01;
constexpr int FUZZ_MAX_THREADS = 3;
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
    if (!(state.fixed_move_time <= FUZZ_MAX_TIME)) state.fixed_move_time = FUZZ_MAX_TIME;
    if (state.search_threads > FUZZ_MAX_THREADS) state.search_threads = FUZZ_MAX_THREADS;
}

void reset_engine() {
    // The take-back record as at the start of a run: a start line too long
    // to keep leaves it empty and not kept.
    static char unkept_line[LINE_SIZE + 1];
    if (!unkept_line[0]) std::memset(unkept_line, 'x', LINE_SIZE);
    note_game_start(unkept_line);
    state = EngineState{};
    state.memory_mb = FUZZ_MEMORY_MB;
    game_board = Board{};
    game_squares = Squares{};
    reset_search_memory();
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

// UCI mode.

int uci_input_fd = -1;  // the write end of the pipe on standard input
char uci_text[1 << 17];
size_t uci_length = 0;
constexpr size_t UCI_QUIT_ROOM = 8;

bool is_uci_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blank-delimited words of a line as the UCI reader splits them.
int uci_tokens(const char* line, char tokens[][LINE_SIZE], int max_tokens) {
    int count = 0;
    while (count < max_tokens) {
        while (*line && is_uci_blank(*line)) ++line;
        if (!*line) break;
        size_t n = 0;
        while (line[n] && !is_uci_blank(line[n])) ++n;
        size_t kept = n < LINE_SIZE - 1 ? n : LINE_SIZE - 1;
        std::memcpy(tokens[count], line, kept);
        tokens[count][kept] = 0;
        ++count;
        line += n;
    }
    return count;
}

void uci_append(const char* bytes, size_t n) {
    size_t room = sizeof uci_text - UCI_QUIT_ROOM - uci_length;
    if (n > room) n = room;
    std::memcpy(uci_text + uci_length, bytes, n);
    uci_length += n;
}

void uci_append_text(const char* text) { uci_append(text, std::strlen(text)); }

// One line of the UCI part of the input, as it goes to the engine (or not).
void add_uci_line(const char* bytes, size_t n) {
    static char view[1 << 15];
    size_t v = n < sizeof view - 1 ? n : sizeof view - 1;
    std::memcpy(view, bytes, v);
    view[v] = 0;  // what the handler sees ends at the first NUL
    static char tokens[64][LINE_SIZE];
    int count = uci_tokens(view, tokens, 64);
    if (count > 0) {
        if (std::strcmp(tokens[0], "quit") == 0 || std::strcmp(tokens[0], "bench") == 0) return;
        if (std::strcmp(tokens[0], "setoption") == 0 && has_number_above(view, FUZZ_MAX_MEMORY_MB)) return;
        if (std::strcmp(tokens[0], "go") == 0 && count > 1 && std::strcmp(tokens[1], "perft") == 0) {
            // A count of fixed work: two plies at most.
            uci_append_text(count > 2 && std::strcmp(tokens[2], "1") == 0 ? "go perft 1\n" : "go perft 2\n");
            return;
        }
        if (std::strcmp(tokens[0], "go") == 0) {
            // The words as they were, without "infinite", and then a move time
            // that ends the search whatever came before it: the first
            // "movetime" may be taken as the value of a keyword that had none.
            uci_append_text("go");
            for (int i = 1; i < count; ++i) {
                if (std::strcmp(tokens[i], "infinite") == 0) continue;
                uci_append_text(" ");
                uci_append_text(tokens[i]);
            }
            uci_append_text(" movetime 10 movetime 10\n");
            return;
        }
    }
    uci_append(bytes, n);
    uci_append_text("\n");
}

// Sends the input from `pos` on to the engine's standard input as UCI lines.
void queue_uci_input(const uint8_t* data, size_t size, size_t pos) {
    uci_length = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n') ++end;
        add_uci_line(reinterpret_cast<const char*>(data + pos), end - pos);
        pos = end + 1;
    }
    std::memcpy(uci_text + uci_length, "quit\n", 5);
    uci_length += 5;
    size_t written = 0;
    while (written < uci_length) {
        ssize_t n = write(uci_input_fd, uci_text + written, uci_length - written);
        FUZZ_CHECK(n > 0, "writing the UCI input failed");
        written += size_t(n);
    }
}

// Takes out whatever the engine did not read (when "uci" did not start UCI
// mode), so that the next input starts with an empty pipe.
void drain_uci_input() {
    char scrap[4096];
    pollfd request = {0, POLLIN, 0};
    while (poll(&request, 1, 0) > 0 && (request.revents & POLLIN)) {
        if (read(0, scrap, sizeof scrap) <= 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Board printouts and thinking lines go nowhere; a search that looks at
    // standard input finds it at its end.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // Standard input is a pipe that only UCI mode reads (see above).
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 0;
    close(fds[0]);
    uci_input_fd = fds[1];
    fcntl(uci_input_fd, F_SETPIPE_SZ, 1 << 17);
    init_attack_tables();
    init_leaper_tables();
    state.memory_mb = FUZZ_MEMORY_MB;
    reset_search_memory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_engine();
    char line[LINE_SIZE];
    size_t pos = 0;
    while (pos < size) {
        // One line as the command loop reads it: up to 255 bytes, the rest
        // of a longer line thrown away.
        size_t n = 0;
        while (pos < size) {
            char c = char(data[pos++]);
            if (c == '\n') break;
            if (n < LINE_SIZE - 1) line[n++] = c;
        }
        line[n] = 0;
        if (skip_line(line)) continue;
        char word[LINE_SIZE];
        first_word(line, word, sizeof word);
        bool uci = std::strcmp(word, "uci") == 0;
        if (uci) queue_uci_input(data, size, pos);
        const char* alone = must_leave_game_alone(line);
        if (alone) save_game();
        int end = dispatch_command(line);
        clamp_search_limits();
        if (alone) check_game_unchanged(line, alone);
        check_game_position(line);
        if (uci) {
            if (state.uci_mode) break;  // the engine has read the rest
            drain_uci_input();
        }
        if (end) break;
    }
    return 0;
}
