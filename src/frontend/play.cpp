// The move commands "usermove" and "go", and the new-game steps.
#include "frontend/play.h"

#include <cstdio>
#include <cstring>

#include "board/keys.h"
#include "board/make_move.h"
#include "frontend/cecp_listening.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/input_poll.h"
#include "frontend/move_legality.h"
#include "frontend/options.h"
#include "frontend/position_text.h"
#include "frontend/search_output.h"
#include "frontend/words.h"
#include "search/choose_search.h"
#include "search/net_stack.h"
#include "search/root.h"
#include "search/strength.h"
#include "search/tt.h"

namespace {

constexpr int ARGUMENT_SIZE = 256;
// The budget of a search that only a command (or the depth limit) ends.
constexpr double OPEN_ENDED_SECONDS = 1.0e9;
// The short search that guesses the opponent's reply.
constexpr int GUESS_DEPTH = 6;
constexpr double GUESS_SECONDS = 0.02;

// The reply the engine expects to its last move (the second move of its
// principal variation), and the position key after its move; 0 for none.
Move expected_reply = 0;
uint64_t expected_reply_key = 0;

// The game position and record as they stood before the ponder search
// played the expected reply.
struct GameSnapshot {
    Board board;
    Squares squares;
    int side;
    int game_ply;
    int irreversible_ply;
    int halfmove_clock;
    Move last_move;
    int setboard_en_passant;
};

// Copies the second blank-delimited word of line into out (bounded);
// false when the line has no second word.
bool second_word(const char* line, char* out) {
    const char* p = line;
    while (*p && is_blank(*p)) p++;
    while (*p && !is_blank(*p)) p++;
    while (*p && is_blank(*p)) p++;
    if (!*p) return false;
    int n = 0;
    while (*p && !is_blank(*p) && n < ARGUMENT_SIZE - 1) out[n++] = *p++;
    out[n] = 0;
    return true;
}

// A game position exists once "new" or "setboard" has set one up: each side
// then has its king.
bool position_exists() {
    return (game_board[KING] & game_board[WHITE]) != 0 && (game_board[KING] & game_board[BLACK]) != 0;
}

// A move of the game, also kept for "undo" and "remove".
void play_game_move(Move m) {
    apply_game_move(m);
    note_game_move(m);
}

// root_search on the game position for the side to move while the input
// is listened to (see cecp_listening.h). A search without an end of its own
// waits, once done, for the line that ends it.
Move listening_search(int kind) {
    thinking.kind = kind;
    thinking.abandoned = 0;
    thinking.finished = 0;
    thinking.ponder_hit = 0;
    // A search on move takes what the pipe already holds as sent before it
    // started; analysis and pondering start only when nothing is there, so
    // whatever they find arrived while they ran.
    bool open_ended = kind != THINKING_ON_MOVE;
    search_limits.listening = 1;
    // What a line read before root_search starts reports belongs to this search.
    start_search_record();
    begin_listening(cecp_line_during_search, open_ended, open_ended, open_ended);
    // A strength level plays the game (pondering too); analysis is at full strength.
    const int level = kind != THINKING_ANALYSIS ? playing_level() : 0;
    const int side = state.side_to_move;
    choose_search_evaluation(level_on_hand_evaluation(level));
    Move best = level ? search_move_at_level(game_board, game_squares, side, state.max_depth, state.last_move, level)
                      : search_move(game_board, game_squares, side, state.max_depth, state.last_move);
    if (thinking.kind != THINKING_ON_MOVE && !stop_was_requested()) {
        thinking.finished = 1;
        listen_until_stopped();
    }
    end_listening();
    search_limits.listening = 0;
    return best;
}

// The engine's move: notes the reply it expects, plays it.
void play_engine_move(Move reply) {
    Move next = expected_reply_after(reply);
    play_game_move(reply);
    expected_reply = next;
    expected_reply_key = game_board[KEY_WORD];
}

// Searches for the side to move and plays the reply; 0 when there is none
// or when a command has made the search stale.
Move search_and_play() {
    record_key(state.game_ply, compute_key(game_board, state.side_to_move, state.last_move));
    Move reply = listening_search(THINKING_ON_MOVE);
    if (!reply || thinking.abandoned) return 0;
    play_engine_move(reply);
    return reply;
}

// After the engine's reply: the board, the move and the eval line.
void print_reply(Move reply) {
    print_board();
    print_move(reply);
    std::printf("\neval score = %i\n", state.last_score);
    std::fflush(stdout);
}

// A move word as the full rules judge it in the game position, or 0.
Move legal_here(Move m) {
    if (!m) return 0;
    char text[8];
    move_text(m, text);
    return legal_move_from_text(text, state.side_to_move);
}

// A short search of the opponent's position, with nothing printed, when
// neither the variation nor the table has a move for it.
Move guess_by_search() {
    int score = state.last_score;
    double budget = state.time_per_move;
    state.time_per_move = GUESS_SECONDS;
    begin_search_output(SEARCH_OUTPUT_DISCARD);
    Move m = search_move(game_board, game_squares, state.side_to_move, GUESS_DEPTH, state.last_move);
    end_search_output();
    state.time_per_move = budget;
    state.last_score = score;
    return m;
}

// The reply to ponder on: the expected one when it is still legal here,
// else the table's move for the position, else what a short search finds;
// 0 for none. Found once per position.
Move ponder_move() {
    if (game_board[KEY_WORD] != expected_reply_key) return 0;
    Move m = legal_here(expected_reply);
    if (!m) {
        const TtEntry* entry = tt_probe(game_board[KEY_WORD]);
        if (entry) m = legal_here(entry->move & MOVE_CORE_MASK);
    }
    if (!m) m = legal_here(guess_by_search());
    expected_reply = m;
    return m;
}

void ponder() {
    // A game that fills its record drops plies on the next move, which no
    // snapshot could take back: no pondering there.
    Move guess = state.game_ply < MAX_GAME_PLIES - 1 ? ponder_move() : 0;
    if (!guess) {
        // Nothing to ponder on: wait for the opponent without searching.
        expected_reply_key = 0;
        return;
    }
    GameSnapshot before = {game_board,           game_squares,         state.side_to_move,
                           state.game_ply,       state.irreversible_ply, state.halfmove_clock,
                           state.last_move,      state.setboard_en_passant};
    apply_game_move(guess);
    move_text(guess, thinking.ponder_move);
    thinking.move_budget = state.time_per_move;
    state.time_per_move = OPEN_ENDED_SECONDS;
    Move reply = listening_search(THINKING_PONDER);
    state.time_per_move = thinking.move_budget;
    if (!thinking.ponder_hit) {
        game_board = before.board;
        game_squares = before.squares;
        state.side_to_move = before.side;
        state.game_ply = before.game_ply;
        state.irreversible_ply = before.irreversible_ply;
        state.halfmove_clock = before.halfmove_clock;
        state.last_move = before.last_move;
        state.setboard_en_passant = before.setboard_en_passant;
        record_key(state.game_ply, game_board[KEY_WORD]);
        return;
    }
    // The opponent played the expected move: the usermove steps from here.
    note_game_move(guess);
    state.search_started = 1;
    print_board();
    if (!reply || thinking.abandoned) return;
    play_engine_move(reply);
    print_reply(reply);
}

void analyze() {
    double budget = state.time_per_move;
    state.time_per_move = OPEN_ENDED_SECONDS;
    search_limits.use_book = 0;
    search_limits.line_count = state.multi_pv;
    record_key(state.game_ply, compute_key(game_board, state.side_to_move, state.last_move));
    begin_search_output(SEARCH_OUTPUT_ANALYSIS);
    listening_search(THINKING_ANALYSIS);
    end_search_output();
    search_limits.line_count = 1;
    search_limits.use_book = 1;
    state.time_per_move = budget;
}

}  // namespace

Move expected_reply_after(Move best) {
    // The search's own line when it is the line of that move.
    if (root_line_count > 0 && root_lines[0].pv_length >= 2 &&
        (root_lines[0].move & MOVE_CORE_MASK) == (best & MOVE_CORE_MASK))
        return root_lines[0].pv[1];
    Move line[2];
    int count = principal_variation(game_board, game_squares, state.side_to_move, state.last_move, best, line, 2);
    return count == 2 ? line[1] : 0;
}

void handle_usermove(const char* line) {
    char text[ARGUMENT_SIZE];
    if (!second_word(line, text)) return;

    Move m = legal_move_from_text(text, state.side_to_move);
    if (!m) {
        std::printf("Illegal move: %s\n", text);
        std::fflush(stdout);
        return;
    }

    record_key(state.game_ply, compute_key(game_board, state.side_to_move, state.last_move));
    play_game_move(m);
    print_board();
    if (state.force_mode || state.analyzing) return;

    state.search_started = 1;
    Move reply = search_and_play();
    if (!reply) return;
    print_reply(reply);
}

void handle_go() {
    state.force_mode = 0;
    state.analyzing = 0;
    if (state.search_started) return;
    if (!position_exists()) return;
    Move reply = search_and_play();
    if (!reply) return;
    print_move(reply);
}

void start_new_game(const char* setboard_line) {
    if (!setup_position(setboard_line)) {
        std::printf("tellusererror Illegal position\n");
        std::fflush(stdout);
        return;
    }
    note_game_start(setboard_line);
    begin_level_game();
    state.game_ply = 0;
    reset_search_memory();
    state.period_moves = 0;
    state.game_clock_started = 0;
    state.search_started = 0;
}

bool idle_search_wanted() {
    if (!position_exists()) return false;
    if (state.analyzing) return true;
    return state.ponder_on && !state.force_mode && expected_reply_key != 0 && game_board[KEY_WORD] == expected_reply_key;
}

void forget_expected_reply() { expected_reply_key = 0; }

void run_idle_search() {
    if (state.analyzing) {
        analyze();
    } else {
        ponder();
    }
}

void print_hint() {
    if (!position_exists()) return;
    Move m = ponder_move();
    if (!m) return;
    char text[8];
    move_text(m, text);
    std::printf("Hint: %s\n", text);
    std::fflush(stdout);
}
