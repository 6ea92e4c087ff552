// Judging an opponent's move text under the full rules of chess: the engine
// itself never under-promotes and castles only when the rook square (and on
// the long side the b-square) is safe as well, but the opponent may do both.
#include "frontend/move_legality.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move_rules.h"
#include "frontend/engine_state.h"

namespace {

constexpr int NO_SQUARE = 64;

bool is_file_letter(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank_digit(char c) { return c >= '1' && c <= '8'; }

// The kind a promotion letter names (either case), or EMPTY.
int promotion_kind(char c) {
    switch (c) {
        case 'q': case 'Q': return QUEEN;
        case 'r': case 'R': return ROOK;
        case 'b': case 'B': return BISHOP;
        case 'n': case 'N': return KNIGHT;
        default: return EMPTY;
    }
}

bool occupied(int square) { return ((game_board[WHITE] | game_board[BLACK]) & square_mask[square]) != 0; }

// The square a pawn of `side` may capture onto en passant now, or NO_SQUARE.
// Right after a double step it is the square that pawn passed over; before
// any move after "setboard" it is the square of the set-up's en passant
// field, if the board agrees with it (the enemy pawn in front of it, the
// square and the one behind it empty).
int en_passant_square(int side) {
    Move prev = state.last_move;
    int square = NO_SQUARE;
    int pawn = NO_SQUARE;
    if (is_double_step(prev)) {
        square = (move_from(prev) + move_to(prev)) / 2;
        pawn = move_to(prev);
    } else if (prev == 0 && state.setboard_en_passant >= 0 && state.setboard_en_passant < 64) {
        square = state.setboard_en_passant;
        int rank = square_rank(square);
        if (side == WHITE ? rank != 5 : rank != 2) return NO_SQUARE;
        pawn = side == WHITE ? square - 8 : square + 8;
        int behind = side == WHITE ? square + 8 : square - 8;
        if (occupied(square) || occupied(behind)) return NO_SQUARE;
    } else {
        return NO_SQUARE;
    }
    if (!(game_board[!side] & game_board[PAWN] & square_mask[pawn])) return NO_SQUARE;
    return square;
}

// Pawn moves: the step, the double step from the home rank, captures and en
// passant. Sets cap_square to the square of the man taken (if any).
bool pawn_move_ok(int side, int from, int to, int& cap_square) {
    int forward = side == WHITE ? 8 : -8;
    int home_rank = side == WHITE ? 1 : 6;
    int file_step = square_file(to) - square_file(from);
    cap_square = to;
    if (file_step == 0) {
        if (to == from + forward) return !occupied(to);
        if (to == from + 2 * forward && square_rank(from) == home_rank)
            return !occupied(from + forward) && !occupied(to);
        return false;
    }
    if ((file_step != 1 && file_step != -1) || square_rank(to) != square_rank(from) + (side == WHITE ? 1 : -1))
        return false;
    if (game_board[!side] & square_mask[to]) return true;
    if (occupied(to) || to != en_passant_square(side)) return false;
    cap_square = to - forward;
    return true;
}

// Castling by the rules of chess: the right is set, king and own rook stand
// on their home squares, the squares between them are empty, and the king is
// not in check and crosses no attacked square (the square it lands on is
// judged with the other moves, after making it).
bool castling_ok(int side, int from, int to) {
    int king_home = side == WHITE ? 4 : 60;
    if (from != king_home) return false;
    bool is_short = to == from + 2;
    uint64_t right = side == WHITE ? (is_short ? CASTLE_WHITE_SHORT : CASTLE_WHITE_LONG)
                                   : (is_short ? CASTLE_BLACK_SHORT : CASTLE_BLACK_LONG);
    if (!(game_board[CASTLE_WORD] & right)) return false;
    int rook_home = is_short ? from + 3 : from - 4;
    if (!(game_board[side] & game_board[ROOK] & square_mask[rook_home])) return false;
    int low = is_short ? from + 1 : rook_home + 1;
    int high = is_short ? rook_home - 1 : from - 1;
    for (int q = low; q <= high; q++)
        if (occupied(q)) return false;
    if (in_check(game_board, side)) return false;
    int crossed = is_short ? from + 1 : from - 1;
    return !square_attacked(game_board, !side, crossed);
}

// 1 for O-O, 2 for O-O-O (letter O or digit zero), else 0.
int castling_word(const char* text) {
    char o = text[0];
    if ((o != 'O' && o != '0') || text[1] != '-' || text[2] != o) return 0;
    if (text[3] == 0) return 1;
    return text[3] == '-' && text[4] == o && text[5] == 0 ? 2 : 0;
}

// The Chess960 castling of `side` that the king's move from `from` to `to`
// names, written as the king taking its own rook or as the king's move to
// its square after castling (when that is no king step); 0 for none.
Move castling_960_from_squares(int side, int from, int to) {
    bool takes_rook = (game_board[side] & game_board[ROOK] & square_mask[to]) != 0;
    for (int r = 2 * side; r < 2 * side + 2; ++r) {
        if (!(game_board[CASTLE_WORD] & (1ULL << r)) || castle_king_home(game_board, side) != from) continue;
        Move m = castle_960_move(game_board, side, r);
        if (!m) continue;
        if (takes_rook ? castle_rook_home(game_board, r) == to : move_to(m) == to) return m;
    }
    return 0;
}

}  // namespace

Move legal_move_from_text(const char* text, int side) {
    if (side != WHITE && side != BLACK) return 0;
    // No game position (nothing set up yet): there is no legal move.
    if (pop_count(game_board[KING] & game_board[WHITE]) != 1 || pop_count(game_board[KING] & game_board[BLACK]) != 1)
        return 0;

    char written[8];
    if (int castling = castling_word(text)) {
        if (is_chess960(game_board)) return castle_960_move(game_board, side, 2 * side + castling - 1);
        char rank = side == WHITE ? '1' : '8';
        std::snprintf(written, sizeof written, "e%c%c%c", rank, castling == 1 ? 'g' : 'c', rank);
        text = written;
    }
    if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) || !is_rank_digit(text[3]))
        return 0;
    int promotion = EMPTY;
    if (text[4]) {
        promotion = promotion_kind(text[4]);
        if (promotion == EMPTY || text[5]) return 0;
    }
    int from = make_square(text[0] - 'a', text[1] - '1');
    int to = make_square(text[2] - 'a', text[3] - '1');

    if (!(game_board[side] & square_mask[from])) return 0;
    bool king_moves = (game_board[side] & game_board[KING] & square_mask[from]) != 0;
    if (is_chess960(game_board) && king_moves && !text[4]) {
        int files = square_file(to) - square_file(from);
        bool takes_own = (game_board[side] & square_mask[to]) != 0;
        if (takes_own || (square_rank(to) == square_rank(from) && (files > 1 || files < -1))) {
            return castling_960_from_squares(side, from, to);
        }
    }
    // The king taking its own rook on the corner is castling in standard
    // chess too, as some GUIs write it (e1h1, e8a8).
    if (!is_chess960(game_board) && king_moves && (from == 4 || from == 60) &&
        (game_board[side] & game_board[ROOK] & square_mask[to])) {
        if (to == from + 3) to = from + 2;
        if (to == from - 4) to = from - 2;
    }
    if (game_board[side] & square_mask[to]) return 0;
    int piece = int(game_squares[from]);
    if (piece < PAWN || piece > KING) return 0;

    uint64_t occupancy = game_board[WHITE] | game_board[BLACK];
    int cap_square = to;
    bool reaches = false;
    switch (piece) {
        case PAWN: reaches = pawn_move_ok(side, from, to, cap_square); break;
        case KNIGHT: reaches = (leaper_attacks[LEAP_KNIGHT][from] & square_mask[to]) != 0; break;
        case BISHOP: reaches = (bishop_attacks(from, occupancy) & square_mask[to]) != 0; break;
        case ROOK: reaches = (rook_attacks(from, occupancy) & square_mask[to]) != 0; break;
        case QUEEN: reaches = (queen_attacks(from, occupancy) & square_mask[to]) != 0; break;
        case KING:
            if (to - from == 2 || to - from == -2)
                reaches = castling_ok(side, from, to);
            else
                reaches = (leaper_attacks[LEAP_KING][from] & square_mask[to]) != 0;
            break;
        default: break;
    }
    if (!reaches) return 0;

    // A pawn reaching the last rank must name its new kind; nothing else may.
    bool promotes = piece == PAWN && square_rank(to) == (side == WHITE ? 7 : 0);
    if (promotes != (promotion != EMPTY)) return 0;
    int new_piece = promotes ? promotion : piece;

    int captured = EMPTY;
    if (game_board[!side] & square_mask[cap_square]) captured = int(game_squares[cap_square]);
    if (captured == KING) return 0;
    if (captured != EMPTY && (captured < PAWN || captured > KING)) return 0;

    Move m = pack_move(from, to, cap_square, piece, new_piece, captured, game_board[CASTLE_WORD] & 15);

    // The mover's king must not stand in check afterwards.
    make_move(game_board, game_squares, m, side, 0, state.last_move);
    int exposed = in_check(game_board, side);
    unmake_move(game_board, game_squares, m, side, 0, 0);
    return exposed ? 0 : m;
}
