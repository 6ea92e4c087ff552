// The move commands "usermove" and "go", and the new-game steps.
#include "frontend/play.h"

#include <cstdio>
#include <cstring>

#include "board/keys.h"
#include "board/make_move.h"
#include "frontend/cecp_extras.h"
#include "frontend/engine_state.h"
#include "frontend/move_legality.h"
#include "frontend/position_text.h"
#include "frontend/words.h"
#include "search/root.h"
#include "search/tt.h"

namespace {

constexpr int ARGUMENT_SIZE = 256;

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

// A game longer than the record (longer than any legal game) goes on with
// the second half of its plies: repetitions of the dropped first half are no
// longer seen, and "undo" no longer reaches back (its record is full).
void forget_oldest_plies() {
    constexpr int DROPPED = MAX_GAME_PLIES / 2;
    std::memmove(state.key_history, state.key_history + DROPPED,
                 sizeof state.key_history[0] * size_t(KEY_HISTORY_SIZE - DROPPED));
    state.game_ply -= DROPPED;
    state.irreversible_ply = state.irreversible_ply > DROPPED ? state.irreversible_ply - DROPPED : 0;
}

// A move of the game, also kept for "undo" and "remove".
void play_game_move(Move m) {
    apply_game_move(m);
    note_game_move(m);
}

// Searches for the side to move and plays the reply; 0 when there is none.
Move search_and_play() {
    record_key(state.game_ply, compute_key(game_board, state.side_to_move, state.last_move));
    Move reply = root_search(game_board, game_squares, state.side_to_move, state.max_depth, state.last_move);
    if (!reply) return 0;
    play_game_move(reply);
    return reply;
}

}  // namespace

void apply_game_move(Move m) {
    int side = state.side_to_move;
    const uint64_t castling_before = game_board[CASTLE_WORD];
    make_move(game_board, game_squares, m, side, 1, state.last_move);
    state.last_move = m;
    if (state.game_ply >= MAX_GAME_PLIES) forget_oldest_plies();
    state.game_ply += 1;
    if (move_piece(m) == PAWN || is_capture_kind(move_captured(m)) || game_board[CASTLE_WORD] != castling_before)
        state.irreversible_ply = state.game_ply;
    state.side_to_move = !side;
    state.setboard_en_passant = 64;
    game_board[KEY_WORD] = compute_key(game_board, state.side_to_move, m);
    record_key(state.game_ply, game_board[KEY_WORD]);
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
    if (state.force_mode) return;

    state.search_started = 1;
    Move reply = search_and_play();
    if (!reply) return;
    print_board();
    print_move(reply);
    std::printf("\neval score = %i\n", state.last_score);
    std::fflush(stdout);
}

void handle_go() {
    state.force_mode = 0;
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
    state.game_ply = 0;
    state.force_mode = 0;
    tt_init();
    state.period_moves = 0;
    state.search_started = 0;
}
