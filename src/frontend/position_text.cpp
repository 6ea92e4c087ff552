// Text in and out: "setboard" positions, coordinate move text and the board
// printout.
#include "frontend/position_text.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "frontend/engine_state.h"
#include "frontend/words.h"

const char START_POSITION[] = "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

constexpr int PLACEMENT_SIZE = 254;
// No line from the command loop is longer; anything beyond is not looked at.
constexpr int LINE_LIMIT = 4096;

const char WHITE_LETTERS[] = "  PNBRQK-";
const char BLACK_LETTERS[] = "  pnbrqk-";

// One whitespace-separated word of a line: where it starts and how long it is.
struct Word {
    const char* start;
    int length;
};

// The next word at or after *pos, within the first `limit` characters;
// length 0 when there is none.
Word next_word(const char* line, int& pos, int limit) {
    while (pos < limit && line[pos] != '\0' && is_blank(line[pos])) ++pos;
    Word w{line + pos, 0};
    while (pos < limit && line[pos] != '\0' && !is_blank(line[pos])) {
        ++pos;
        ++w.length;
    }
    return w;
}

bool word_is(Word w, const char* text) {
    int i = 0;
    for (; i < w.length; ++i) {
        if (text[i] != w.start[i]) return false;
    }
    return text[i] == '\0';
}

inline int kind_of_letter(char c) {
    switch (c) {
        case 'P': case 'p': return PAWN;
        case 'N': case 'n': return KNIGHT;
        case 'B': case 'b': return BISHOP;
        case 'R': case 'r': return ROOK;
        case 'Q': case 'q': return QUEEN;
        case 'K': case 'k': return KING;
        default: return EMPTY;
    }
}

inline int square_of(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return 64;
    return make_square(file - 'a', rank - '1');
}

// Reads the placement into board and squares. False unless it describes
// exactly eight ranks of eight squares; characters that are neither men,
// digits 1 to 8 nor "/" are skipped.
bool read_placement(Word placement, Board& board, Squares& squares) {
    int rank = 7, file = 0;
    for (int i = 0; i < placement.length; ++i) {
        char c = placement.start[i];
        int kind = kind_of_letter(c);
        if (kind != EMPTY) {
            if (file >= 8) return false;
            int s = make_square(file, rank);
            int colour = c >= 'a' ? BLACK : WHITE;
            board[colour] |= square_mask[s];
            board[kind] |= square_mask[s];
            squares[s] = uint64_t(kind);
            ++file;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return false;
        } else if (c == '/') {
            if (file != 8 || rank == 0) return false;
            --rank;
            file = 0;
        }
    }
    return rank == 0 && file == 8;
}

// The en passant file key enters when a pawn of the side to move stands
// beside the passed pawn, ready to take it on `ep`.
uint64_t en_passant_key(const Board& board, int side, int ep) {
    if (ep >= 64) return 0;
    int steps[2] = {side == WHITE ? -9 : 7, side == WHITE ? -7 : 9};
    uint64_t rank = side == WHITE ? RANK_5_MASK : RANK_4_MASK;
    for (int step : steps) {
        int s = ep + step;
        if (s < 0 || s > 63) continue;
        int file_distance = square_file(s) - square_file(ep);
        if (file_distance != 1 && file_distance != -1) continue;
        if (board[side] & board[PAWN] & square_mask[s] & rank) return POLYGLOT_RANDOM[RANDOM_EN_PASSANT + square_file(ep)];
    }
    return 0;
}

// The double pawn step that the en passant square `ep` says was just made,
// when the board agrees (the pawn on its arrival square, the square it
// passed and the one it left empty); 0 otherwise.
Move double_step_for(const Board& board, int side, int ep) {
    if (ep >= 64 || square_rank(ep) != (side == WHITE ? 5 : 2)) return 0;
    int from = side == WHITE ? ep + 8 : ep - 8;
    int to = side == WHITE ? ep - 8 : ep + 8;
    uint64_t occupied = board[WHITE] | board[BLACK];
    if (!(board[!side] & board[PAWN] & square_mask[to])) return 0;
    if (occupied & (square_mask[from] | square_mask[ep])) return 0;
    return pack_move(from, to, to, PAWN, PAWN, EMPTY, board[CASTLE_WORD] & 15);
}

// Sets up the position whose fields start at text[pos], looking at no
// character from text[limit] on.
bool setup_fields(const char* text, int pos, int limit, bool print) {
    Word placement = next_word(text, pos, limit);
    Word side_field = next_word(text, pos, limit);
    Word castling = next_word(text, pos, limit);
    Word en_passant = next_word(text, pos, limit);
    Word halfmove = next_word(text, pos, limit);
    if (placement.length == 0 || placement.length > PLACEMENT_SIZE || side_field.length == 0) return false;

    Board board{};
    Squares squares;
    squares.fill(EMPTY);
    if (!read_placement(placement, board, squares)) return false;
    if (pop_count(board[WHITE] & board[KING]) != 1 || pop_count(board[BLACK] & board[KING]) != 1) return false;

    // Castling rights by letter, wherever they stand in the field.
    board[CASTLE_WORD] = 15;
    bool white_short = false, white_long = false, black_short = false, black_long = false;
    for (int i = 0; i < castling.length; ++i) {
        char c = castling.start[i];
        white_short |= c == 'K';
        white_long |= c == 'Q';
        black_short |= c == 'k';
        black_long |= c == 'q';
    }
    if (!white_short) clear_short_castle(board, WHITE);
    if (!white_long) clear_long_castle(board, WHITE);
    if (!black_short) clear_short_castle(board, BLACK);
    if (!black_long) clear_long_castle(board, BLACK);

    char side_char = side_field.start[0];
    int side = state.side_to_move;
    if (side_char == 'w' || side_char == 'W') side = WHITE;
    if (side_char == 'b' || side_char == 'B') side = BLACK;

    // No pawn on the first or last rank, and the side that has just moved
    // is not in check.
    constexpr uint64_t BACK_RANKS = 0xff000000000000ffULL;
    if ((board[PAWN] & BACK_RANKS) != 0 || in_check(board, !side)) return false;

    int ep = en_passant.length >= 2 ? square_of(en_passant.start[0], en_passant.start[1]) : 64;

    uint64_t key = compute_key(board, side, 0) ^ en_passant_key(board, side, ep);
    board[KEY_WORD] = key;

    game_board = board;
    game_squares = squares;
    state.side_to_move = side;
    state.setboard_en_passant = ep;
    // The double step, when the board shows one, lets the first move take
    // en passant as after any other double step.
    state.last_move = double_step_for(board, side, ep);
    state.irreversible_ply = 0;
    // A missing or unreadable halfmove field counts from here.
    int clock = 0;
    for (int i = 0; i < halfmove.length && i < 4 && halfmove.start[i] >= '0' && halfmove.start[i] <= '9'; ++i)
        clock = clock * 10 + (halfmove.start[i] - '0');
    state.halfmove_clock = clock;
    record_key(state.game_ply, key);
    if (print) print_board();
    return true;
}

bool setup(const char* line, bool print) {
    if (line == nullptr) return false;
    int pos = 0;
    if (!word_is(next_word(line, pos, LINE_LIMIT), "setboard")) return false;
    return setup_fields(line, pos, LINE_LIMIT, print);
}

}  // namespace

bool setup_position(const char* line) { return setup(line, true); }

bool setup_position_quiet(const char* line) { return setup(line, false); }

bool setup_position_fields(const char* fen, int length) {
    return fen != nullptr && length > 0 && setup_fields(fen, 0, length, false);
}

void print_board() {
    std::printf("###ABCDEFGH###\n");
    for (int rank = 7; rank >= 0; --rank) {
        std::printf("#%i ", rank + 1);
        for (int file = 0; file < 8; ++file) {
            int s = make_square(file, rank);
            uint64_t kind = game_squares[s] <= EMPTY ? game_squares[s] : EMPTY;
            char c = '-';
            if (game_board[WHITE] & square_mask[s]) {
                c = WHITE_LETTERS[kind];
            } else if (game_board[BLACK] & square_mask[s]) {
                c = BLACK_LETTERS[kind];
            }
            std::printf("%c", c);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

bool move_text_names_squares(const char* text) {
    if (text == nullptr) return false;
    if (text[0] < 'a' || text[0] > 'h') return false;
    if (text[1] < '1' || text[1] > '8') return false;
    if (text[2] < 'a' || text[2] > 'h') return false;
    return text[3] >= '1' && text[3] <= '8';
}

Move move_from_text(const char* text, int side) {
    if (!move_text_names_squares(text)) return 0;
    int from = square_of(text[0], text[1]);
    int to = square_of(text[2], text[3]);
    int piece = int(game_squares[from]);
    int cap_square = to;
    // Only a pawn captures en passant.
    if (piece == PAWN && game_squares[to] == EMPTY) {
        if (side == BLACK && from >= 24 && from <= 31 && from - to != 8 && to + 8 <= 63) cap_square = to + 8;
        if (side == WHITE && from >= 32 && from <= 39 && to - from != 8 && to - 8 >= 0) cap_square = to - 8;
    }
    int captured = int(game_squares[cap_square]);
    int new_piece = piece;
    int promotion = kind_of_letter(text[4]);
    if (promotion >= KNIGHT && promotion <= QUEEN) new_piece = promotion;
    return pack_move(from, to, cap_square, piece, new_piece, captured, game_board[CASTLE_WORD] & 15);
}

void move_text(Move m, char* out) {
    int from = move_from(m), to = move_to(m);
    out[0] = char('a' + square_file(from));
    out[1] = char('1' + square_rank(from));
    out[2] = char('a' + square_file(to));
    out[3] = char('1' + square_rank(to));
    out[4] = '\0';
    if (move_piece(m) == PAWN && (square_rank(to) == 7 || square_rank(to) == 0)) {
        switch (move_new_piece(m)) {
            case QUEEN: out[4] = 'q'; break;
            case ROOK: out[4] = 'r'; break;
            case BISHOP: out[4] = 'b'; break;
            case KNIGHT: out[4] = 'n'; break;
            default: break;
        }
        out[5] = '\0';
    }
}

void print_move(Move m) {
    char text[6];
    move_text(m, text);
    std::printf("move %s\n", text);
    std::fflush(stdout);
}

void print_move_text(Move m) {
    char text[6];
    move_text(m, text);
    std::printf("%s\n", text);
    std::fflush(stdout);
}
