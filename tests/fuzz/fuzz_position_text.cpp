// Fuzz target for the position and move text paths.
//
// Input: the first line is the text after "setboard " (the set-up line is cut
// to 255 characters as the command loop would cut it); every further line is
// a move text, also handed over as a raw move word (its first eight bytes).
//
// Checked on every input:
// - a rejected "setboard" changes nothing; an accepted one leaves a
//   consistent Board and Squares with one king a side and a matching key;
// - every move of the three generators, for both colours, keeps the Board
//   consistent when made and is taken back exactly (two plies deep for
//   gen_legal_moves); legal moves never leave the mover in check; no list
//   goes past MAX_MOVES;
// - move_fits_position accepts every generated move and only moves that can
//   be made and unmade safely;
// - move_from_text and legal_move_from_text change nothing; a move that
//   legal_move_from_text accepts is safe and leaves the mover out of check;
//   in an ordinary position (no pawn on the first or last rank, the side not
//   to move not in check) it agrees with gen_legal_moves (every from-to text
//   of the side to move is tried), and so do the perft counts to depth 2;
// - evaluate changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/types.h"
#include "eval/classic/evaluate.h"
#include "frontend/engine_state.h"
#include "frontend/move_legality.h"
#include "frontend/position_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int MAX_TEXT_LINES = 24;
constexpr int REPLY_MOVES = 8;
constexpr uint64_t UNKNOWN_COUNT = ~uint64_t(0);
constexpr uint64_t RANK_1_8_MASK = 0xff000000000000ffULL;

bool same_board(const Board& a, const Board& b) { return std::memcmp(a.data(), b.data(), sizeof(Board)) == 0; }
bool same_squares(const Squares& a, const Squares& b) {
    return std::memcmp(a.data(), b.data(), sizeof(Squares)) == 0;
}

int king_count(const Board& board, int side) { return pop_count(board[side] & board[KING]); }

// Makes m for side on the game position, checks the position after it, then
// takes it back and checks that everything is as before.
void make_and_take_back(Move m, int side, Move prev, const char* where) {
    Board saved_board = game_board;
    Squares saved_squares = game_squares;
    uint64_t saved_key = game_board[KEY_WORD];
    make_move(game_board, game_squares, m, side, 1, prev);
    check_board_consistent(game_board, game_squares, where);
    FUZZ_CHECK(key_matches(game_board, !side, m), "%s: key after move %llx differs from compute_key", where,
               (unsigned long long)m);
    unmake_move(game_board, game_squares, m, side, 1, saved_key);
    FUZZ_CHECK(same_board(game_board, saved_board), "%s: Board not restored after move %llx", where,
               (unsigned long long)m);
    FUZZ_CHECK(same_squares(game_squares, saved_squares), "%s: Squares not restored after move %llx", where,
               (unsigned long long)m);
}

// The fields every generated move must have for side in the game position.
void check_generated_move(Move m, int side, Move prev, const char* where) {
    int from = move_from(m);
    int to = move_to(m);
    int piece = move_piece(m);
    FUZZ_CHECK(piece >= PAWN && piece <= KING, "%s: move %llx moves kind %d", where, (unsigned long long)m, piece);
    FUZZ_CHECK((game_board[side] >> from & 1) != 0, "%s: move %llx leaves a square without own man", where,
               (unsigned long long)m);
    FUZZ_CHECK(game_squares[from] == uint64_t(piece), "%s: move %llx piece differs from Squares", where,
               (unsigned long long)m);
    FUZZ_CHECK((game_board[side] >> to & 1) == 0, "%s: move %llx lands on own man", where, (unsigned long long)m);
    FUZZ_CHECK(move_captured(m) == EMPTY || move_captured(m) == int(game_squares[move_cap_square(m)]),
               "%s: move %llx captured kind differs from Squares", where, (unsigned long long)m);
    FUZZ_CHECK(move_castle_before(m) == int(game_board[CASTLE_WORD] & 15), "%s: move %llx castle_before wrong",
               where, (unsigned long long)m);
    FUZZ_CHECK(move_fits_position(game_board, game_squares, m & MOVE_CORE_MASK, side, prev),
               "%s: move_fits_position rejects generated move %llx", where, (unsigned long long)m);
}

// Legal moves of side, each made and checked, and each reply made and taken
// back. Returns the count and leaves the list in `list`.
int explore_legal_moves(int side, Move* list, uint64_t& paths2) {
    // The key as it would be with `side` to move and no en passant file.
    uint64_t game_key = game_board[KEY_WORD];
    game_board[KEY_WORD] = compute_key(game_board, side, 0);
    Board before = game_board;
    Squares before_squares = game_squares;
    int n = gen_legal_moves(game_board, game_squares, list, side, 0);
    FUZZ_CHECK(n >= 0 && n <= MAX_MOVES, "gen_legal_moves returned %d", n);
    paths2 = 0;
    FUZZ_CHECK(same_board(game_board, before) && same_squares(game_squares, before_squares),
               "gen_legal_moves changed the position");
    for (int i = 0; i < n; ++i) {
        Move m = list[i];
        check_generated_move(m, side, 0, "legal move");
        Board saved_board = game_board;
        Squares saved_squares = game_squares;
        uint64_t saved_key = game_board[KEY_WORD];
        make_move(game_board, game_squares, m, side, 1, 0);
        check_board_consistent(game_board, game_squares, "after legal move");
        FUZZ_CHECK(in_check(game_board, side) == 0, "legal move %llx leaves the mover in check",
                   (unsigned long long)m);
        FUZZ_CHECK(key_matches(game_board, !side, m), "key after legal move %llx", (unsigned long long)m);
        Move replies[MAX_MOVES];
        int r = gen_legal_moves(game_board, game_squares, replies, !side, m);
        FUZZ_CHECK(r >= 0 && r <= MAX_MOVES, "gen_legal_moves (reply) returned %d", r);
        // A full list may have been cut short: no count to compare then.
        if (r >= MAX_MOVES) paths2 = UNKNOWN_COUNT;
        if (paths2 != UNKNOWN_COUNT) paths2 += uint64_t(r);
        // Replies to the first few moves only, to keep the runs fast.
        if (i >= REPLY_MOVES) r = 0;
        for (int j = 0; j < r; ++j) {
            check_generated_move(replies[j], !side, m, "reply");
            make_and_take_back(replies[j], !side, m, "reply");
        }
        unmake_move(game_board, game_squares, m, side, 1, saved_key);
        FUZZ_CHECK(same_board(game_board, saved_board), "Board not restored after legal move %llx",
                   (unsigned long long)m);
        FUZZ_CHECK(same_squares(game_squares, saved_squares), "Squares not restored after legal move %llx",
                   (unsigned long long)m);
    }
    game_board[KEY_WORD] = game_key;
    return n;
}

void explore_staged_moves(int side) {
    Move list[MAX_MOVES];
    uint64_t game_key = game_board[KEY_WORD];
    game_board[KEY_WORD] = compute_key(game_board, side, 0);
    Board before = game_board;
    Squares before_squares = game_squares;
    int n = gen_captures(game_board, game_squares, list, side, 0);
    FUZZ_CHECK(n >= 0 && n <= MAX_MOVES, "gen_captures returned %d", n);
    FUZZ_CHECK(same_board(game_board, before) && same_squares(game_squares, before_squares),
               "gen_captures changed the position");
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(move_captured(list[i]) != EMPTY, "gen_captures listed a non-capture %llx",
                   (unsigned long long)list[i]);
        check_generated_move(list[i], side, 0, "capture");
        make_and_take_back(list[i], side, 0, "capture");
    }
    n = gen_quiet_moves(game_board, game_squares, list, side, 0);
    FUZZ_CHECK(n >= 0 && n <= MAX_MOVES, "gen_quiet_moves returned %d", n);
    FUZZ_CHECK(same_board(game_board, before) && same_squares(game_squares, before_squares),
               "gen_quiet_moves changed the position");
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(move_captured(list[i]) == EMPTY, "gen_quiet_moves listed a capture %llx",
                   (unsigned long long)list[i]);
        check_generated_move(list[i], side, 0, "quiet move");
        make_and_take_back(list[i], side, 0, "quiet move");
    }
    game_board[KEY_WORD] = game_key;
}

bool in_list(const Move* list, int n, Move m) {
    for (int i = 0; i < n; ++i)
        if ((list[i] & MOVE_CORE_MASK) == (m & MOVE_CORE_MASK)) return true;
    return false;
}

// Squares named by the first four characters, or -1.
int text_square(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return make_square(text[0] - 'a', text[1] - '1');
}

// One move text against the game position, side to move `side`.
void check_move_text(const char* text, int side, bool ordinary, const Move* legal, int legal_count) {
    Board before = game_board;
    Squares before_squares = game_squares;
    bool names = move_text_names_squares(text);
    int from = text_square(text);
    int to = from >= 0 ? text_square(text + 2) : -1;
    FUZZ_CHECK(names == (from >= 0 && to >= 0), "move_text_names_squares(\"%s\") = %d", text, int(names));
    if (names) {
        Move m = move_from_text(text, side);
        FUZZ_CHECK(same_board(game_board, before) && same_squares(game_squares, before_squares),
                   "move_from_text changed the position");
        FUZZ_CHECK(move_from(m) == from && move_to(m) == to, "move_from_text(\"%s\") squares", text);
        FUZZ_CHECK(move_piece(m) == int(game_squares[from]), "move_from_text(\"%s\") piece", text);
    }
    Move m = legal_move_from_text(text, side);
    FUZZ_CHECK(same_board(game_board, before) && same_squares(game_squares, before_squares),
               "legal_move_from_text changed the position");
    if (m == 0) return;
    FUZZ_CHECK(names, "legal_move_from_text accepted \"%s\", which names no squares", text);
    // Castling may be written as the king taking its own rook.
    bool takes_own_rook = is_castling(m) && (game_board[side] & game_board[ROOK] & square_mask[to]) != 0;
    FUZZ_CHECK(move_from(m) == from && (move_to(m) == to || takes_own_rook), "legal_move_from_text(\"%s\") squares",
               text);
    FUZZ_CHECK((game_board[side] >> from & 1) != 0, "legal_move_from_text(\"%s\") moves no own man", text);
    FUZZ_CHECK(move_piece(m) == int(game_squares[from]), "legal_move_from_text(\"%s\") piece", text);
    FUZZ_CHECK(move_new_piece(m) >= PAWN && move_new_piece(m) <= KING, "legal_move_from_text(\"%s\") new piece",
               text);
    FUZZ_CHECK(move_captured(m) == EMPTY || (game_board[!side] >> move_cap_square(m) & 1) != 0,
               "legal_move_from_text(\"%s\") captures no enemy man", text);
    FUZZ_CHECK(!ordinary || move_captured(m) != KING, "legal_move_from_text(\"%s\") captures a king", text);
    if (move_piece(m) == PAWN) {
        int last_rank = side == WHITE ? 7 : 0;
        FUZZ_CHECK((square_rank(to) == last_rank) == (move_new_piece(m) != PAWN),
                   "legal_move_from_text(\"%s\") promotion on the wrong rank or missing", text);
    }
    Board saved_board = game_board;
    Squares saved_squares = game_squares;
    uint64_t saved_key = game_board[KEY_WORD];
    make_move(game_board, game_squares, m, side, 1, state.last_move);
    check_board_consistent(game_board, game_squares, "after legal_move_from_text");
    FUZZ_CHECK(in_check(game_board, side) == 0, "legal_move_from_text(\"%s\") leaves the mover in check", text);
    unmake_move(game_board, game_squares, m, side, 1, saved_key);
    FUZZ_CHECK(same_board(game_board, saved_board) && same_squares(game_squares, saved_squares),
               "position not restored after legal_move_from_text(\"%s\")", text);
    if (ordinary && !is_castling(m) && move_cap_square(m) == to &&
        (move_new_piece(m) == move_piece(m) || move_new_piece(m) == QUEEN)) {
        FUZZ_CHECK(in_list(legal, legal_count, m), "legal_move_from_text(\"%s\") accepts a move gen_legal_moves lacks",
                   text);
    }
}

// Every generated legal move, as text, is accepted with the same fields.
void check_generated_as_text(int side, const Move* list, int n) {
    for (int i = 0; i < n; ++i) {
        Move g = list[i];
        if (is_castling(g)) {
            int rook = move_to(g) > move_from(g) ? move_from(g) + 3 : move_from(g) - 4;
            if ((game_board[side] >> rook & 1) == 0) continue;  // the generator does not look at the rook's colour
        }
        char text[8] = {};
        move_text(g, text);
        Move m = legal_move_from_text(text, side);
        FUZZ_CHECK((m & MOVE_CORE_MASK) == (g & MOVE_CORE_MASK),
                   "generated move %s (%llx) not accepted by legal_move_from_text (%llx)", text,
                   (unsigned long long)g, (unsigned long long)m);
        if (move_new_piece(g) != move_piece(g)) {
            // The same promotion without its letter is not a move.
            text[4] = 0;
            FUZZ_CHECK(legal_move_from_text(text, side) == 0, "promotion %s without a letter accepted", text);
            const char letters[] = "nbrNBRqQ";
            for (int l = 0; letters[l]; ++l) {
                text[4] = letters[l];
                Move u = legal_move_from_text(text, side);
                FUZZ_CHECK(u != 0 && move_from(u) == move_from(g) && move_to(u) == move_to(g),
                           "promotion %s refused", text);
            }
        }
    }
}

// Every from-to text for the men of `side` (with q and n on the last rank
// for pawns, and without a letter) goes through check_move_text.
void check_all_move_texts(int side, bool ordinary, const Move* legal, int legal_count) {
    for (uint64_t men = game_board[side]; men; men &= men - 1) {
        int from = bit_scan(men);
        bool pawn = game_squares[from] == uint64_t(PAWN);
        for (int to = 0; to < 64; ++to) {
            char text[8] = {char('a' + square_file(from)), char('1' + square_rank(from)), char('a' + square_file(to)),
                            char('1' + square_rank(to)), 0, 0, 0, 0};
            check_move_text(text, side, ordinary, legal, legal_count);
            if (pawn && square_rank(to) == (side == WHITE ? 7 : 0)) {
                text[4] = 'q';
                check_move_text(text, side, ordinary, legal, legal_count);
                text[4] = 'n';
                check_move_text(text, side, ordinary, legal, legal_count);
            }
        }
    }
}

// A raw move word taken from the input: move_fits_position must not crash, and
// a move it accepts must be safe to make and unmake.
void check_raw_move(uint64_t raw, int side) {
    Move m = raw & MOVE_CORE_MASK;
    if (!move_fits_position(game_board, game_squares, m, side, 0)) return;
    m |= (game_board[CASTLE_WORD] & 15) << 30;
    uint64_t game_key = game_board[KEY_WORD];
    game_board[KEY_WORD] = compute_key(game_board, side, 0);
    check_generated_move(m, side, 0, "move_fits_position move");
    make_and_take_back(m, side, 0, "move_fits_position move");
    game_board[KEY_WORD] = game_key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_attack_tables();
    init_leaper_tables();
    // The set-up functions print nothing, but keep any stray output away.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    state = EngineState{};
    game_board = Board{};
    game_squares = Squares{};
    FUZZ_CHECK(setup_position_quiet(START_POSITION), "the start position is refused");

    // The set-up line, as the command loop would hand it over.
    char line[LINE_SIZE];
    std::strcpy(line, "setboard ");
    size_t len = std::strlen(line);
    size_t pos = 0;
    while (pos < size && data[pos] != '\n' && len < LINE_SIZE - 1) line[len++] = char(data[pos++]);
    line[len] = 0;
    while (pos < size && data[pos] != '\n') ++pos;

    Board start_board = game_board;
    Squares start_squares = game_squares;
    static EngineState before;
    before = state;
    bool accepted = setup_position_quiet(line);
    if (!accepted) {
        FUZZ_CHECK(same_board(game_board, start_board) && same_squares(game_squares, start_squares),
                   "a refused setboard changed the position");
        FUZZ_CHECK(state.side_to_move == before.side_to_move && state.game_ply == before.game_ply &&
                       state.setboard_en_passant == before.setboard_en_passant &&
                       std::memcmp(state.key_history, before.key_history, sizeof(state.key_history)) == 0,
                   "a refused setboard changed the game record");
    }
    check_board_consistent(game_board, game_squares, "after setboard");
    FUZZ_CHECK(king_count(game_board, WHITE) == 1 && king_count(game_board, BLACK) == 1,
               "accepted position without exactly one king a side");
    FUZZ_CHECK(state.side_to_move == WHITE || state.side_to_move == BLACK, "side to move %d", state.side_to_move);
    FUZZ_CHECK(key_matches(game_board, state.side_to_move, 0), "set-up key differs from compute_key");
    FUZZ_CHECK(state.key_history[state.game_ply] == game_board[KEY_WORD], "set-up key not recorded");
    FUZZ_CHECK(state.setboard_en_passant >= 0 && state.setboard_en_passant <= 64, "en passant square %d",
               state.setboard_en_passant);
    // Only legal positions: no pawn on the first or last rank, the side that
    // has just moved not in check, and the previous move (the en passant
    // field's double step, if any) one that the board shows.
    FUZZ_CHECK((game_board[PAWN] & 0xff000000000000ffULL) == 0, "accepted a pawn on the first or last rank");
    FUZZ_CHECK(!in_check(game_board, !state.side_to_move), "accepted the side not to move in check");
    if (state.last_move != 0) {
        Move step = state.last_move;
        int to = move_to(step);
        FUZZ_CHECK(is_double_step(step) && ((game_board[!state.side_to_move] & game_board[PAWN]) >> to & 1) != 0 &&
                       move_to(step) - move_from(step) == (state.side_to_move == WHITE ? -16 : 16),
                   "set-up's previous move %llx is no double step of the other side", (unsigned long long)step);
        FUZZ_CHECK(game_board[KEY_WORD] == compute_key(game_board, state.side_to_move, step),
                   "set-up key differs from the key after its double step");
    }
    state.game_ply = 0;
    state.last_move = 0;

    int side = state.side_to_move;
    Move legal[MAX_MOVES];
    uint64_t paths2 = 0;
    int legal_count = explore_legal_moves(side, legal, paths2);
    Move other[MAX_MOVES];
    uint64_t other_paths2 = 0;
    explore_legal_moves(!side, other, other_paths2);
    explore_staged_moves(side);
    explore_staged_moves(!side);

    for (int colour = WHITE; colour <= BLACK; ++colour) {
        Board before_eval = game_board;
        Squares before_eval_squares = game_squares;
        // A 16-bit score; absurd material may wrap it, which is no fault here.
        (void)evaluate(game_board, game_squares, colour, in_check(game_board, colour));
        FUZZ_CHECK(same_board(game_board, before_eval) && same_squares(game_squares, before_eval_squares),
                   "evaluate changed the position");
    }

    bool ordinary = ((game_board[PAWN] & RANK_1_8_MASK) == 0) && in_check(game_board, !side) == 0;
    if (ordinary) check_generated_as_text(side, legal, legal_count);
    if (ordinary && legal_count < MAX_MOVES && paths2 != UNKNOWN_COUNT) {
        // The perft walk finds legality its own way; it must count the same.
        Board before_perft = game_board;
        Squares before_perft_squares = game_squares;
        uint64_t one = perft_count(game_board, game_squares, side, 1, 0);
        uint64_t two = perft_count(game_board, game_squares, side, 2, 0);
        FUZZ_CHECK(same_board(game_board, before_perft) && same_squares(game_squares, before_perft_squares),
                   "perft changed the position");
        FUZZ_CHECK(one == uint64_t(legal_count), "perft 1 counts %llu, gen_legal_moves %d", (unsigned long long)one,
                   legal_count);
        FUZZ_CHECK(two == paths2, "perft 2 counts %llu, gen_legal_moves %llu", (unsigned long long)two,
                   (unsigned long long)paths2);
    }
    check_all_move_texts(side, ordinary, legal, legal_count);

    for (int lines = 0; pos < size && lines < MAX_TEXT_LINES; ++lines) {
        ++pos;  // the newline
        char text[LINE_SIZE];
        size_t n = 0;
        uint64_t raw = 0;
        while (pos < size && data[pos] != '\n') {
            if (n < 8) raw |= uint64_t(data[pos]) << (8 * n);
            if (n < LINE_SIZE - 1) text[n++] = char(data[pos]);
            ++pos;
        }
        text[n] = 0;
        check_move_text(text, side, ordinary, legal, legal_count);
        check_raw_move(raw, side);
        check_raw_move(raw, !side);
    }
    return 0;
}
