// Playing a move on the Board and Squares in place, taking it back, and the
// castling-right bookkeeping that goes with it.
#include "board/make_move.h"

#include <array>

#include "board/keys.h"

namespace {

// Rights kept when a move arrives on a square: a man landing on a rook's
// corner or a king's home square ends the rights tied to that square, so a
// different rook that later stands on the corner never castles.
constexpr uint8_t ARRIVAL_KEEP[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  15, 15, 15, 3,  15, 15, 11,  //
};

// Rights kept when a rook or the king of `side` leaves `from`.
inline uint64_t leaving_keep(int side, int piece, int from) {
    if (piece == ROOK) {
        if (side == WHITE) {
            if (from == 0) return 13;
            if (from == 7) return 14;
        } else {
            if (from == 56) return 7;
            if (from == 63) return 11;
        }
    } else if (piece == KING) {
        if (side == WHITE && from == 4) return 12;
        if (side == BLACK && from == 60) return 3;
    }
    return 15;
}

// The key part of every set of castling rights.
const std::array<uint64_t, 16> CASTLE_KEYS = [] {
    std::array<uint64_t, 16> keys{};
    for (int rights = 0; rights < 16; ++rights) {
        for (int i = 0; i < 4; ++i) {
            if (rights & (1 << i)) keys[rights] ^= POLYGLOT_RANDOM[RANDOM_CASTLE + i];
        }
    }
    return keys;
}();

inline uint64_t castle_keys(uint64_t rights) { return CASTLE_KEYS[rights & 15]; }

// A move word whose kinds lie outside PAWN..KING does not fit any position;
// such a word is left unplayed so that no Board word past KING is touched.
inline bool kinds_fit(int piece, int new_piece) { return is_capture_kind(piece) && is_capture_kind(new_piece); }

// Castling is the king's two-file move from its home square.
inline bool castling_from(int from) { return from == 4 || from == 60; }

inline void move_rook(Board& board, Squares& squares, int side, int from, int to) {
    squares[from] = EMPTY;
    board[side] &= square_clear[from];
    board[ROOK] &= square_clear[from];
    board[side] |= square_mask[to];
    board[ROOK] |= square_mask[to];
    squares[to] = ROOK;
}

// Chess960 castling: king and rook leave their homes before either arrives,
// since each may land on the other's home (or stay where it is).
inline void castle_960(Board& board, Squares& squares, int side, int king_from, int king_to, int rook_from,
                       int rook_to) {
    squares[king_from] = EMPTY;
    squares[rook_from] = EMPTY;
    board[side] &= square_clear[king_from] & square_clear[rook_from];
    board[KING] &= square_clear[king_from];
    board[ROOK] &= square_clear[rook_from];
    squares[king_to] = KING;
    squares[rook_to] = ROOK;
    board[side] |= square_mask[king_to] | square_mask[rook_to];
    board[KING] |= square_mask[king_to];
    board[ROOK] |= square_mask[rook_to];
}

// Chess960 castling, made and taken back away from the hot path of the
// other moves.
// `key` is the old key without the parts the move changes (the rights, the
// turn, the en passant file) when update is set.
[[gnu::noinline, gnu::cold]] void make_castling_960(Board& board, Squares& squares, Move m, int side, int update,
                                                    uint64_t key) {
    int from = move_from(m);
    int to = move_to(m);
    int rook_from = castle_rook_from(m);
    int rook_to = castle_rook_to(m);
    castle_960(board, squares, side, from, to, rook_from, rook_to);
    board[CASTLE_WORD] &= castle_keep_960(board, from);
    if (update) {
        key ^= piece_key(KING, side, from) ^ piece_key(KING, side, to) ^ piece_key(ROOK, side, rook_from) ^
               piece_key(ROOK, side, rook_to) ^ castle_keys(board[CASTLE_WORD]);
        if (side == BLACK) key ^= POLYGLOT_RANDOM[RANDOM_TURN];
        board[KEY_WORD] = key;
    }
}

[[gnu::noinline, gnu::cold]] void unmake_castling_960(Board& board, Squares& squares, Move m, int side, int update,
                                                      uint64_t saved_key) {
    // The men go back the way they came.
    castle_960(board, squares, side, move_to(m), move_from(m), castle_rook_to(m), castle_rook_from(m));
    board[CASTLE_WORD] = uint64_t(move_castle_before(m));
    if (update) board[KEY_WORD] = saved_key;
}

[[gnu::noinline]] uint64_t keep_960(const Board& board, int from, int to) {
    return castle_keep_960(board, from) & castle_keep_960(board, to);
}

}  // namespace

void set_castle_layout_960(Board& board, const int rook_home[4]) {
    uint64_t homes = CHESS960_MARK;
    uint64_t keep = ~0ULL;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        int king = bit_scan(board[colour] & board[KING]);
        homes |= uint64_t(king) << (32 + 8 * colour);
        for (int r = 2 * colour; r < 2 * colour + 2; ++r) {
            if (!(board[CASTLE_WORD] & (1ULL << r)) || rook_home[r] > 63) {
                board[CASTLE_WORD] &= ~(1ULL << r);
                continue;
            }
            homes |= uint64_t(rook_home[r]) << (8 * r);
            for (int s : {king, rook_home[r]}) {
                int index = square_file(s) + (square_rank(s) ? 8 : 0);
                keep &= ~((1ULL << r) << (4 * index));
            }
        }
    }
    board[CASTLE_HOMES_WORD] = homes;
    board[CASTLE_KEEP_WORD] = keep;
}

void clear_short_castle(Board& board, int colour) { board[CASTLE_WORD] &= colour == WHITE ? 14 : 11; }

void clear_long_castle(Board& board, int colour) { board[CASTLE_WORD] &= colour == WHITE ? 13 : 7; }

void make_move(Board& board, Squares& squares, Move m, int side, int update, Move prev) {
    int other = !side;
    int from = move_from(m);
    int to = move_to(m);
    int cap_square = move_cap_square(m);
    int piece = move_piece(m);
    int new_piece = move_new_piece(m);
    int captured = move_captured(m);
    uint64_t key = 0;
    if (!kinds_fit(piece, new_piece)) return;

    // Take out the parts of the old key that this move changes.
    if (update) {
        key = board[KEY_WORD] ^ castle_keys(board[CASTLE_WORD]);
        if (side == WHITE) key ^= POLYGLOT_RANDOM[RANDOM_TURN];
        if (en_passant_condition(board, side, prev)) key ^= POLYGLOT_RANDOM[RANDOM_EN_PASSANT + (move_to(prev) & 7)];
    }

    // Castling also moves the rook.
    if (piece == KING) {
        if (cap_square != to) [[unlikely]] {
            make_castling_960(board, squares, m, side, update, key);
            return;
        }
        if (castling_from(from)) {
            if (to - from == 2) {
                move_rook(board, squares, side, from + 3, to - 1);
                if (update) key ^= piece_key(ROOK, side, from + 3) ^ piece_key(ROOK, side, to - 1);
            } else if (to - from == -2) {
                move_rook(board, squares, side, from - 4, to + 1);
                if (update) key ^= piece_key(ROOK, side, from - 4) ^ piece_key(ROOK, side, to + 1);
            }
        }
    }

    // The captured man leaves before the arriving one is placed.
    if (is_capture_kind(captured)) {
        squares[cap_square] = EMPTY;
        board[other] &= square_clear[cap_square];
        board[captured] &= square_clear[cap_square];
    }

    squares[to] = uint64_t(new_piece);
    squares[from] = EMPTY;
    board[side] |= square_mask[to];
    board[new_piece] |= square_mask[to];
    board[side] &= square_clear[from];
    board[piece] &= square_clear[from];

    if (board[CASTLE_WORD]) {
        if (board[CASTLE_HOMES_WORD]) [[unlikely]] {
            board[CASTLE_WORD] &= keep_960(board, from, to);
        } else {
            board[CASTLE_WORD] &= leaving_keep(side, piece, from) & ARRIVAL_KEEP[to];
        }
    }

    if (update) {
        key ^= piece_key(piece, side, from);
        if (is_capture_kind(captured)) key ^= piece_key(captured, other, cap_square);
        key ^= piece_key(new_piece, side, to);
        key ^= castle_keys(board[CASTLE_WORD]);
        if (side == BLACK) key ^= POLYGLOT_RANDOM[RANDOM_TURN];
        if (is_double_step(m) && en_passant_condition(board, other, m)) {
            key ^= POLYGLOT_RANDOM[RANDOM_EN_PASSANT + (to & 7)];
        }
        board[KEY_WORD] = key;
    }
}

void unmake_move(Board& board, Squares& squares, Move m, int side, int update, uint64_t saved_key) {
    int other = !side;
    int from = move_from(m);
    int to = move_to(m);
    int cap_square = move_cap_square(m);
    int piece = move_piece(m);
    int new_piece = move_new_piece(m);
    int captured = move_captured(m);
    if (!kinds_fit(piece, new_piece)) return;

    if (piece == KING) {
        if (cap_square != to) [[unlikely]] {
            unmake_castling_960(board, squares, m, side, update, saved_key);
            return;
        }
        if (castling_from(from)) {
            if (to - from == 2) {
                move_rook(board, squares, side, to - 1, from + 3);
            } else if (to - from == -2) {
                move_rook(board, squares, side, to + 1, from - 4);
            }
        }
    }

    // The arriving man leaves before the captured one comes back.
    squares[to] = EMPTY;
    board[side] &= square_clear[to];
    board[new_piece] &= square_clear[to];

    if (is_capture_kind(captured)) {
        squares[cap_square] = uint64_t(captured);
        board[other] |= square_mask[cap_square];
        board[captured] |= square_mask[cap_square];
    }

    squares[from] = uint64_t(piece);
    board[side] |= square_mask[from];
    board[piece] |= square_mask[from];

    board[CASTLE_WORD] = uint64_t(move_castle_before(m));
    if (update) board[KEY_WORD] = saved_key;
}
