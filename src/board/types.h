// Shared vocabulary of the engine: squares, colours, piece kinds, the Board,
// the Squares array and the 64-bit Move word with its field readers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

using Move = uint64_t;
// Twelve words: 0 white men, 1 black men, 2..7 men of each kind,
// 9 castling rights, 10 position key; in Chess960 8 and 11 hold the castling
// layout (below), in standard chess they hold nothing (zero).
using Board = std::array<uint64_t, 12>;
// Kind on each square, EMPTY for an empty square.
using Squares = std::array<uint64_t, 64>;

constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr int PAWN = 2;
constexpr int KNIGHT = 3;
constexpr int BISHOP = 4;
constexpr int ROOK = 5;
constexpr int QUEEN = 6;
constexpr int KING = 7;
constexpr int EMPTY = 8;

constexpr int CASTLE_WORD = 9;
constexpr int KEY_WORD = 10;
// Chess960: word 11 holds the home squares of the castling men, byte r the
// rook of right bit r (white short, white long, black short, black long),
// bytes 4 and 5 the white and the black king, bit 63 the mark of a Chess960
// board; word 8 holds, a nibble for each back-rank square (a1..h1, then
// a8..h8), the rights a move from or onto that square keeps.
constexpr int CASTLE_KEEP_WORD = 8;
constexpr int CASTLE_HOMES_WORD = 11;
constexpr uint64_t CHESS960_MARK = 1ULL << 63;

constexpr uint64_t CASTLE_WHITE_SHORT = 1;
constexpr uint64_t CASTLE_WHITE_LONG = 2;
constexpr uint64_t CASTLE_BLACK_SHORT = 4;
constexpr uint64_t CASTLE_BLACK_LONG = 8;

constexpr int MAX_MOVES = 256;
// The game record holds more plies than any legal game has (8,848 moves
// under the 75-move rule, 5,949 under the 50-move rule); the search's plies
// come on top. key_history and killer_moves hold both.
constexpr int MAX_GAME_PLIES = 18176;
constexpr int MAX_SEARCH_PLIES = 256;
constexpr int KEY_HISTORY_SIZE = MAX_GAME_PLIES + MAX_SEARCH_PLIES;

constexpr uint64_t MOVE_CORE_MASK = 0x3fffffffULL;
constexpr uint64_t MOVE_BODY_MASK = 0x3ffffffffULL;

constexpr uint64_t RANK_4_MASK = 0xff000000ULL;
constexpr uint64_t RANK_5_MASK = 0xff00000000ULL;

constexpr int MATE_SCORE = 29000;
// Scores from here on (either sign) come only from a mate found, or from a
// bound next to one.
constexpr int MATE_RANGE_START = MATE_SCORE - 1000;
constexpr int INFINITE_SCORE = 32000;

// Single-square masks; entry 64 stands for no square at all.
extern uint64_t square_mask[65];
extern uint64_t square_clear[65];
void init_square_masks();

inline int make_square(int file, int rank) { return file | (rank << 3); }
inline int square_file(int square) { return square & 7; }
inline int square_rank(int square) { return square >> 3; }

// Lowest square of a set; 0 (a1) for the empty set.
inline int bit_scan(uint64_t set) { return std::countr_zero(set) & 63; }
inline int pop_count(uint64_t set) { return std::popcount(set); }

inline int move_from(Move m) { return int(m & 63); }
inline int move_to(Move m) { return int((m >> 6) & 63); }
inline int move_cap_square(Move m) { return int((m >> 12) & 63); }
inline int move_piece(Move m) { return int((m >> 18) & 15); }
inline int move_new_piece(Move m) { return int((m >> 22) & 15); }
inline int move_captured(Move m) { return int((m >> 26) & 15); }
inline int move_castle_before(Move m) { return int((m >> 30) & 15); }
inline int move_order_score(Move m) { return int16_t(uint16_t((m >> 34) & 0xffff)); }

// A move word known only by its core bits (from the transposition table or
// the book), completed with the castling rights before it on this board.
inline Move with_castle_rights(const Board& board, Move m) {
    return (m & MOVE_CORE_MASK) | ((board[CASTLE_WORD] & 15) << 30);
}

inline Move pack_move(int from, int to, int cap_square, int piece, int new_piece, int captured,
                      uint64_t castle_before) {
    return uint64_t(from) | uint64_t(to) << 6 | uint64_t(cap_square) << 12 | uint64_t(piece) << 18 |
           uint64_t(new_piece) << 22 | uint64_t(captured) << 26 | uint64_t(castle_before) << 30;
}

inline Move set_order_score(Move m, int score) {
    return (m & MOVE_BODY_MASK) | (uint64_t(uint16_t(score)) << 34);
}

inline bool is_capture_kind(int kind) { return kind >= PAWN && kind <= KING; }

inline bool is_double_step(Move m) {
    int d = move_to(m) - move_from(m);
    return move_piece(m) == PAWN && (d == 16 || d == -16);
}

// Chess960 castling: from and to are the king's squares before and after,
// the capture square is the square in front of the castling rook (a2..h2
// for white, a7..h7 for black), so that it never equals `to`, as it does
// for every other king move; the captured kind is EMPTY. The castling of
// standard chess keeps its form: the king's two-file move, capture square
// equal to `to`.
inline bool is_castling_960(Move m) { return move_piece(m) == KING && move_cap_square(m) != move_to(m); }
inline int castle_rook_from(Move m) {
    int marker = move_cap_square(m);
    return square_rank(marker) == 1 ? marker - 8 : marker + 8;
}
// The rook ends on the f-file beside a king on g, on the d-file beside a king on c.
inline int castle_rook_to(Move m) {
    int to = move_to(m);
    return square_file(to) == 6 ? to - 1 : to + 1;
}

inline bool is_castling(Move m) {
    int d = move_to(m) - move_from(m);
    return move_piece(m) == KING && (d == 2 || d == -2 || move_cap_square(m) != move_to(m));
}

inline bool is_chess960(const Board& board) { return board[CASTLE_HOMES_WORD] != 0; }
// Home square of the rook of right bit r (0..3), and of the king of colour.
inline int castle_rook_home(const Board& board, int r) { return int((board[CASTLE_HOMES_WORD] >> (8 * r)) & 63); }
inline int castle_king_home(const Board& board, int colour) {
    return int((board[CASTLE_HOMES_WORD] >> (32 + 8 * colour)) & 63);
}
// The rights a Chess960 move from or onto square s keeps.
inline uint64_t castle_keep_960(const Board& board, int s) {
    int rank = square_rank(s);
    if (rank != 0 && rank != 7) return 15;
    int index = square_file(s) + (rank ? 8 : 0);
    return (board[CASTLE_KEEP_WORD] >> (4 * index)) & 15;
}
