// The game as played, and the record of it that "undo" and "remove" replay.
#include "frontend/game_record.h"

#include <cstring>

#include "board/keys.h"
#include "board/make_move.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"

namespace {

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
    const bool zeroing = move_piece(m) == PAWN || is_capture_kind(move_captured(m));
    state.halfmove_clock = zeroing ? 0 : state.halfmove_clock + 1;
    state.side_to_move = !side;
    state.setboard_en_passant = 64;
    game_board[KEY_WORD] = compute_key(game_board, state.side_to_move, m);
    record_key(state.game_ply, game_board[KEY_WORD]);
}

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

bool take_back_plies(int plies) {
    if (!game_record_valid || game_move_count != state.game_ply || game_move_count < plies) return false;
    return replay_game(game_move_count - plies);
}
