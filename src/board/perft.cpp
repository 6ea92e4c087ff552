// Move-path counts: walks the tree of legal moves to a fixed length.
//
// The walk produces exactly the moves of gen_legal_moves (queen promotions
// only, the same castling and en passant conditions) but finds legality from
// check and pin masks instead of making every candidate, skips scoring and
// sorting, and counts the last ply without making its moves.
#include "board/perft.h"

#include "board/attacks.h"
#include "board/move_rules.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/engine_state.h"

namespace {

constexpr uint64_t FILE_A = 0x0101010101010101ULL;
constexpr uint64_t FILE_H = 0x8080808080808080ULL;
constexpr uint64_t RANK_3 = 0xff0000ULL;
constexpr uint64_t RANK_6 = 0xff0000000000ULL;

// Squares strictly between two squares on one line, and the whole line
// through them; 0 for squares that share no line.
uint64_t between_table[64][64];
uint64_t line_table[64][64];
bool line_tables_ready = false;

void init_line_tables() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            between_table[a][b] = 0;
            line_table[a][b] = 0;
            if (a == b) continue;
            if (rook_attacks(a, 0) & square_mask[b]) {
                between_table[a][b] = rook_attacks(a, square_mask[b]) & rook_attacks(b, square_mask[a]);
                line_table[a][b] = (rook_attacks(a, 0) & rook_attacks(b, 0)) | square_mask[a] | square_mask[b];
            } else if (bishop_attacks(a, 0) & square_mask[b]) {
                between_table[a][b] = bishop_attacks(a, square_mask[b]) & bishop_attacks(b, square_mask[a]);
                line_table[a][b] = (bishop_attacks(a, 0) & bishop_attacks(b, 0)) | square_mask[a] | square_mask[b];
            }
        }
    }
    line_tables_ready = true;
}

constexpr uint64_t BACK_RANKS = 0xff000000000000ffULL;

// Collects moves either into a list (with every field make_move needs) or
// only into a count; with FULL, a promotion counts once for each of the
// four kinds (the full rules of chess), else once, to the queen.
template <bool LIST, bool FULL = false>
struct Sink {
    Move* list;
    int n;
    uint64_t rights;
    const Squares* squares;

    inline void add(int from, int to, int piece, int new_piece) {
        if (LIST) {
            if (n < MAX_MOVES) list[n++] = pack_move(from, to, to, piece, new_piece, int((*squares)[to]), rights);
        } else {
            ++n;
        }
    }
    // A pawn's move to `to`, a promotion on the last rank.
    inline void add_pawn(int from, int to) {
        if (!(to >= 56 || to < 8)) {
            add(from, to, PAWN, PAWN);
        } else if (FULL) {
            for (int kind = QUEEN; kind >= KNIGHT; --kind) add(from, to, PAWN, kind);
        } else {
            add(from, to, PAWN, QUEEN);
        }
    }
    // Every target of one man; promotions are queen promotions only.
    inline void add_set(int from, uint64_t to_set, int piece) {
        if (LIST) {
            for (; to_set; to_set &= to_set - 1) add(from, bit_scan(to_set), piece, piece);
        } else {
            n += pop_count(to_set);
        }
    }
    // Pawn moves of a whole set, each from `to - shift`.
    inline void add_pawns(uint64_t to_set, int shift) {
        if (LIST) {
            for (; to_set; to_set &= to_set - 1) {
                int to = bit_scan(to_set);
                add_pawn(to - shift, to);
            }
        } else {
            n += pop_count(to_set);
            if (FULL) n += 3 * pop_count(to_set & BACK_RANKS);
        }
    }
};

// Adds the Chess960 castlings of `side` to the n moves of list (or, without
// a list, to the count n); away from the hot path of standard chess.
[[gnu::noinline]] int castlings_960(const Board& board, int side, Move* list, int n) {
    for (int r = 2 * side; r < 2 * side + 2; ++r) {
        Move m = castle_960_move(board, side, r);
        if (!m) continue;
        if (!list) {
            ++n;
        } else if (n < MAX_MOVES) {
            list[n++] = m;
        }
    }
    return n;
}

template <bool LIST, bool FULL = false>
int legal_moves(const Board& board, const Squares& squares, int side, Move prev, Move* list) {
    Sink<LIST, FULL> sink{list, 0, board[CASTLE_WORD] & 15, &squares};
    int other = !side;
    uint64_t own = board[side];
    uint64_t enemy = board[other];
    uint64_t occ = own | enemy;
    uint64_t empty = ~occ;
    int k = bit_scan(own & board[KING]);
    uint64_t checkers = attackers_of(board, other, k, occ);

    // King steps onto squares not attacked once the king has left its own.
    uint64_t occ_without_king = occ & square_clear[k];
    for (uint64_t to_set = leaper_attacks[LEAP_KING][k] & ~own; to_set; to_set &= to_set - 1) {
        int t = bit_scan(to_set);
        if (!attackers_of(board, other, t, occ_without_king)) sink.add(k, t, KING, KING);
    }
    if (checkers & (checkers - 1)) return sink.n;

    uint64_t target = ~own;
    if (checkers) target = between_table[k][bit_scan(checkers)] | checkers;

    // Men pinned to the king move only along the line of the pin.
    uint64_t pinned = 0;
    uint64_t snipers = (rook_attacks(k, enemy) & enemy & (board[ROOK] | board[QUEEN])) |
                       (bishop_attacks(k, enemy) & enemy & (board[BISHOP] | board[QUEEN]));
    for (; snipers; snipers &= snipers - 1) {
        uint64_t blockers = between_table[k][bit_scan(snipers)] & occ;
        if (blockers && !(blockers & (blockers - 1))) pinned |= blockers & own;
    }

    // Pawns that are not pinned, a whole set at a time.
    uint64_t pawns = own & board[PAWN];
    uint64_t free_pawns = pawns & ~pinned;
    if (side == WHITE) {
        uint64_t single = (free_pawns << 8) & empty;
        uint64_t twice = ((single & RANK_3) << 8) & empty;
        sink.add_pawns(((free_pawns & ~FILE_A) << 7) & enemy & target, 7);
        sink.add_pawns(single & target, 8);
        sink.add_pawns(((free_pawns & ~FILE_H) << 9) & enemy & target, 9);
        sink.add_pawns(twice & target, 16);
    } else {
        uint64_t single = (free_pawns >> 8) & empty;
        uint64_t twice = ((single & RANK_6) >> 8) & empty;
        sink.add_pawns(((free_pawns & ~FILE_H) >> 7) & enemy & target, -7);
        sink.add_pawns(single & target, -8);
        sink.add_pawns(((free_pawns & ~FILE_A) >> 9) & enemy & target, -9);
        sink.add_pawns(twice & target, -16);
    }
    for (uint64_t men = pawns & pinned; men; men &= men - 1) {
        int q = bit_scan(men);
        uint64_t to_set = leaper_attacks[side == WHITE ? LEAP_WHITE_CAPTURE : LEAP_BLACK_CAPTURE][q] & enemy;
        if (side == WHITE ? q < 56 : q >= 8) {
            int step = side == WHITE ? 8 : -8;
            uint64_t push = square_mask[q + step] & empty;
            to_set |= push;
            if (push && square_rank(q) == (side == WHITE ? 1 : 6)) to_set |= square_mask[q + 2 * step] & empty;
        }
        for (to_set &= target & line_table[k][q]; to_set; to_set &= to_set - 1) sink.add_pawn(q, bit_scan(to_set));
    }

    // Knights (a pinned knight never moves), then the sliders.
    for (uint64_t men = own & board[KNIGHT] & ~pinned; men; men &= men - 1) {
        int q = bit_scan(men);
        sink.add_set(q, leaper_attacks[LEAP_KNIGHT][q] & target, KNIGHT);
    }
    for (uint64_t men = own & board[BISHOP]; men; men &= men - 1) {
        int q = bit_scan(men);
        uint64_t to_set = bishop_attacks(q, occ) & target;
        if (pinned & square_mask[q]) to_set &= line_table[k][q];
        sink.add_set(q, to_set, BISHOP);
    }
    for (uint64_t men = own & board[ROOK]; men; men &= men - 1) {
        int q = bit_scan(men);
        uint64_t to_set = rook_attacks(q, occ) & target;
        if (pinned & square_mask[q]) to_set &= line_table[k][q];
        sink.add_set(q, to_set, ROOK);
    }
    for (uint64_t men = own & board[QUEEN]; men; men &= men - 1) {
        int q = bit_scan(men);
        uint64_t to_set = queen_attacks(q, occ) & target;
        if (pinned & square_mask[q]) to_set &= line_table[k][q];
        sink.add_set(q, to_set, QUEEN);
    }

    // En passant, tested on the position after it (the rare rank pins).
    uint64_t takers = en_passant_takers(board, side, prev);
    if (takers) {
        int cap_square = move_to(prev);
        int to = side == WHITE ? cap_square + 8 : cap_square - 8;
        for (; takers; takers &= takers - 1) {
            int q = bit_scan(takers);
            if (!en_passant_leaves_king_safe(board, side, q, to, cap_square)) continue;
            if (LIST) {
                if (sink.n < MAX_MOVES) sink.list[sink.n++] = pack_move(q, to, cap_square, PAWN, PAWN, PAWN, sink.rights);
            } else {
                ++sink.n;
            }
        }
    }

    if (!checkers && (board[CASTLE_WORD] & (side == WHITE ? 3 : 12))) {
        if (is_chess960(board)) [[unlikely]] {
            return castlings_960(board, side, LIST ? sink.list : nullptr, sink.n);
        }
        int home = side == WHITE ? 4 : 60;
        if (short_castle_allowed(board, squares, side)) sink.add(home, home + 2, KING, KING);
        if (long_castle_allowed(board, squares, side)) sink.add(home, home - 2, KING, KING);
    }
    return sink.n;
}

// The walk by the generator itself, for a side without its king (only after
// a set-up position let the king be taken), where pins mean nothing.
uint64_t count_paths_by_generator(Board& board, Squares& squares, int side, int depth, Move prev) {
    Move list[MAX_MOVES];
    int n = gen_legal_moves(board, squares, list, side, prev);
    if (depth == 1) return uint64_t(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        make_move(board, squares, list[i], side, 0, prev);
        total += count_paths_by_generator(board, squares, !side, depth - 1, list[i]);
        unmake_move(board, squares, list[i], side, 0, 0);
    }
    return total;
}

template <bool FULL = false>
uint64_t count_paths(Board& board, Squares& squares, int side, int depth, Move prev) {
    if (!FULL && !(board[side] & board[KING])) return count_paths_by_generator(board, squares, side, depth, prev);
    if (depth == 1) return uint64_t(legal_moves<false, FULL>(board, squares, side, prev, nullptr));
    Move list[MAX_MOVES];
    int n = legal_moves<true, FULL>(board, squares, side, prev, list);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        make_move(board, squares, list[i], side, 0, prev);
        total += count_paths<FULL>(board, squares, !side, depth - 1, list[i]);
        unmake_move(board, squares, list[i], side, 0, 0);
    }
    return total;
}

}  // namespace

void as_chess960(Board& board) {
    if (is_chess960(board)) return;
    int rook_home[4] = {7, 0, 63, 56};
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        int home = colour == WHITE ? 4 : 60;
        if (!(board[colour] & board[KING] & square_mask[home])) rook_home[2 * colour] = rook_home[2 * colour + 1] = 64;
    }
    set_castle_layout_960(board, rook_home);
}

int perft(Board& board, Squares& squares, int side, int ply, Move prev) {
    int depth = state.max_depth - ply;
    if (depth <= 0) {
        state.node_count = uint32_t(state.node_count + 1);
        return 0;
    }
    // The perft count is a 32-bit counter, as "perft" and "test" print it.
    state.node_count = uint32_t(state.node_count + perft_count(board, squares, side, depth, prev));
    return 0;
}

uint64_t perft_count(Board& board, Squares& squares, int side, int depth, Move prev) {
    if (depth <= 0) return 1;
    if (!line_tables_ready) init_line_tables();
    return count_paths(board, squares, side, depth, prev);
}

uint64_t perft_count_by_generator(Board& board, Squares& squares, int side, int depth, Move prev) {
    if (depth <= 0) return 1;
    return count_paths_by_generator(board, squares, side, depth, prev);
}

int full_rules_moves(const Board& board, const Squares& squares, int side, Move prev, Move* list) {
    if (!line_tables_ready) init_line_tables();
    Board layout = board;
    as_chess960(layout);
    if (!(board[side] & board[KING]) || !(board[!side] & board[KING])) return 0;
    return legal_moves<true, true>(layout, squares, side, prev, list);
}

uint64_t full_rules_perft(const Board& board, const Squares& squares, int side, int depth, Move prev) {
    if (depth <= 0) return 1;
    if (!line_tables_ready) init_line_tables();
    Board layout = board;
    Squares men = squares;
    as_chess960(layout);
    if (!(board[side] & board[KING]) || !(board[!side] & board[KING])) return 0;
    return count_paths<true>(layout, men, side, depth, prev);
}
