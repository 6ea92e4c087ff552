// Start-up, the command loop with its command table, and shut-down.
#include "frontend/commands.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "book/book.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/network.h"
#include "frontend/cecp_extras.h"
#include "frontend/cecp_listening.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/input_poll.h"
#include "frontend/options.h"
#include "frontend/play.h"
#include "frontend/position_report.h"
#include "frontend/position_text.h"
#include "frontend/test_commands.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "platform/standard_input.h"
#include "search/choose_search.h"
#include "search/root.h"
#include "search/search_threads.h"
#include "search/tt.h"

namespace {

constexpr int WORD_SIZE = 256;

// Copies the first blank-delimited word of text into word (at most
// WORD_SIZE - 1 characters) and returns where it starts, or nullptr when the
// text holds blanks only.
const char* first_word(const char* text, char* word) {
    while (*text && is_blank(*text)) text++;
    if (!*text) return nullptr;
    const char* start = text;
    int n = 0;
    while (*text && !is_blank(*text) && n < WORD_SIZE - 1) word[n++] = *text++;
    word[n] = 0;
    return start;
}

// Reads an integer the way "%i" does (decimal, 0x hexadecimal, 0 octal) from
// the text after the command word; false when there is none. Values beyond
// the int range are clamped instead of overflowing.
bool read_int_argument(const char* command_start, int& value) {
    const char* p = command_start;
    while (*p && !is_blank(*p)) p++;
    while (*p && is_blank(*p)) p++;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 0);
    if (end == p) return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = int(v);
    return true;
}

void print_features() {
    std::printf("feature myname=\"Orvel 0203 LX\"\n");
    std::printf("feature reuse=1\n");
    std::printf("feature setboard=1\n");
    std::printf("feature memory=1\n");
    std::printf("feature smp=1\n");
    std::printf("feature usermove=1\n");
    std::printf("feature san=0\n");
    std::printf("feature time=1\n");
    std::printf("feature debug=1\n");
    std::printf("feature ping=1\n");
    std::printf("feature sigint=0\n");
    std::printf("feature variants=\"normal,fischerandom\"\n");
    std::printf("feature egt=\"syzygy\"\n");
    print_cecp_option_features();
    std::printf("feature done=1\n");
}

void handle_memory(const char* command) {
    int megabytes = 0;
    if (read_int_argument(command, megabytes))
        set_table_memory(megabytes);
    else
        reset_search_memory();
}

// "cores N": the number of search threads from the next search on; values
// above the largest count give the largest, a missing or non-positive one
// keeps the count.
void handle_cores(const char* command) {
    int cores = 0;
    if (!read_int_argument(command, cores) || cores < 1) return;
    state.search_threads = cores < MAX_SEARCH_THREADS ? cores : MAX_SEARCH_THREADS;
}

// "variant fischerandom" after "new": Chess960 from the start position on,
// until the next "new" (the GUI sends the game's own start with "setboard").
// Other variants are not played; "variant normal" is standard chess.
void handle_variant(const char* command) {
    char name[WORD_SIZE] = "";
    std::sscanf(command, "%*s %255s", name);
    int chess960 = !std::strcmp(name, "fischerandom") ? 1 : 0;
    if (chess960 == state.chess960) return;
    state.chess960 = chess960;
    start_new_game(START_POSITION);
}

void handle_result() {
    if (state.last_score > 29900) std::printf("\ncomputer mates\n");
    forget_expected_reply();
}

}  // namespace

void start_up() {
    prepare_standard_streams();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    init_attack_tables();
    init_leaper_tables();
    reset_search_memory();
    nnue_init();
    nnue_simd_path = nnue_best_path();
    open_book();
    seed_random_choices();
    std::printf("\n");
    std::printf("Orvel 0203 LX by the Orvel developers\n");
    std::printf("Copyright (C) 2026 the Orvel developers\n");
    std::printf("\n");
    std::signal(SIGINT, SIG_IGN);
}

int dispatch_command(const char* line) {
    if (line[0] == '\n') return 0;
    char word[WORD_SIZE];
    const char* command = first_word(line, word);
    if (!command) return 0;

    // "uci" as the first command of the run switches to UCI for good.
    bool first_command = state.commands_seen == 0;
    state.commands_seen = 1;
    if (first_command && !std::strcmp(word, "uci")) return uci_loop();
    // ping, st, undo, remove, bench and the commands GUIs send that need no
    // reply; it leaves every command of the table below to the table.
    if (handle_cecp_extra(word, command)) return 0;

    if (!std::strcmp(word, "perft")) {
        run_perft_command();
        return 1;
    }
    if (!std::strcmp(word, "nnue")) {
        run_net_check(command);
        return 0;
    }
    if (!std::strcmp(word, "hash")) {
        run_hash_test();
        return 0;
    }
    if (!std::strcmp(word, "test")) {
        run_test_suite();
        return 1;
    }
    if (!std::strcmp(word, "xboard")) {
        state.xboard_mode = 1;
        std::printf("feature done=0\n");
        return 0;
    }
    if (std::strstr(word, "protover")) {
        print_features();
        return 0;
    }
    if (!std::strcmp(word, "time")) {
        handle_time(command);
        return 0;
    }
    if (!std::strcmp(word, "otim")) return 0;
    if (!std::strcmp(word, "level")) {
        handle_level(command);
        return 0;
    }
    if (!std::strcmp(word, "new")) {
        // A new game is standard chess until a "variant" line says otherwise,
        // and the engine plays Black. Only "new" and "go" leave force mode:
        // "setboard" and "variant" keep the mode as it is.
        state.chess960 = 0;
        state.force_mode = 0;
        start_new_game(START_POSITION);
        return 0;
    }
    if (!std::strcmp(word, "variant")) {
        handle_variant(command);
        return 0;
    }
    if (!std::strcmp(word, "d")) {
        print_position_report();
        return 0;
    }
    if (!std::strcmp(word, "eval")) {
        print_eval_report();
        return 0;
    }
    if (!std::strcmp(word, "setboard")) {
        start_new_game(command);
        return 0;
    }
    if (!std::strcmp(word, "quit")) return 1;
    if (!std::strcmp(word, "random")) return 0;
    if (!std::strcmp(word, "force")) {
        state.force_mode = 1;
        // A GUI that takes over the moves may later ask the engine to play
        // with "go" from wherever the game then stands.
        state.search_started = 0;
        return 0;
    }
    if (!std::strcmp(word, "white")) return 0;
    if (!std::strcmp(word, "black")) return 0;
    if (!std::strcmp(word, "sd")) {
        handle_sd(command);
        return 0;
    }
    if (!std::strcmp(word, "memory")) {
        handle_memory(command);
        return 0;
    }
    if (!std::strcmp(word, "cores")) {
        handle_cores(command);
        return 0;
    }
    if (!std::strcmp(word, "go")) {
        handle_go();
        return 0;
    }
    if (!std::strcmp(word, "result")) {
        handle_result();
        return 0;
    }
    if (std::strstr(word, "usermove")) {
        handle_usermove(command);
        return 0;
    }
    return 0;
}

// What a ponder search runs at once goes through the table (cecp_listening.h).
int (*const run_cecp_command)(const char* line) = dispatch_command;

void command_loop() {
    static char line[INPUT_LINE_SIZE];
    for (;;) {
        if (!state.xboard_mode) std::printf("> ");
        std::fflush(stdout);
        // Analysis and pondering run while no command is there.
        while (idle_search_wanted() && !input_waiting()) run_idle_search();
        bool cut = false;
        if (!read_input_line(line, cut)) shut_down();
        // A command is at most LINE_SIZE - 1 characters; the rest of a
        // longer line is thrown away. A NUL byte ends the text of a line.
        line[LINE_SIZE - 1] = 0;
        if (dispatch_command(line)) shut_down();
    }
}

void shut_down() {
    std::fflush(stdout);
    tt_free();
    close_book();
    std::exit(0);
}
