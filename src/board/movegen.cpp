// The three move generators: every legal move, the captures, and the quiet
// moves, in the order the men are met; each search scores them itself.
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move_rules.h"

namespace {

enum GenMode { GEN_LEGAL, GEN_CAPTURES, GEN_QUIET };

// A pawn of `side` arriving on `to` promotes (to the queen, the only choice).
inline bool promotes(int side, int to) { return side == WHITE ? to >= 56 : to < 8; }

// Targets of one man of kind `kind` of `side` on q that the mode keeps.
template <GenMode MODE>
inline uint64_t targets(const Board& board, int side, int kind, int q, uint64_t occ) {
    uint64_t empty = ~occ;
    uint64_t enemies = board[!side];
    if (kind == PAWN) {
        uint64_t result = 0;
        if (MODE != GEN_QUIET) result |= leaper_attacks[side == WHITE ? LEAP_WHITE_CAPTURE : LEAP_BLACK_CAPTURE][q] & enemies;
        if (MODE != GEN_CAPTURES) {
            // A pawn set up on its last rank has no square ahead of it.
            if (side == WHITE) {
                if (q < 56) {
                    uint64_t push = square_mask[q + 8] & empty & leaper_attacks[LEAP_WHITE_PUSH][q];
                    result |= push;
                    if (push && square_rank(q) == 1) result |= square_mask[q + 16] & empty;
                }
            } else {
                if (q >= 8) {
                    uint64_t push = square_mask[q - 8] & empty & leaper_attacks[LEAP_BLACK_PUSH][q];
                    result |= push;
                    if (push && square_rank(q) == 6) result |= square_mask[q - 16] & empty;
                }
            }
        }
        return result;
    }
    uint64_t attacks;
    switch (kind) {
        case KNIGHT: attacks = leaper_attacks[LEAP_KNIGHT][q]; break;
        case BISHOP: attacks = bishop_attacks(q, occ); break;
        case ROOK: attacks = rook_attacks(q, occ); break;
        case QUEEN: attacks = queen_attacks(q, occ); break;
        default: attacks = leaper_attacks[LEAP_KING][q]; break;
    }
    if (MODE == GEN_LEGAL) return attacks & (empty | enemies);
    if (MODE == GEN_CAPTURES) return attacks & enemies;
    return attacks & empty;
}

// Kept when the move does not leave the mover's king attacked.
inline bool leaves_king_safe(Board& board, Squares& squares, Move m, int side) {
    make_move(board, squares, m, side, 0, 0);
    bool safe = !in_check(board, side);
    unmake_move(board, squares, m, side, 0, 0);
    return safe;
}

inline int add_en_passant(const Board& board, Move* list, int n, int side, Move prev) {
    uint64_t takers = en_passant_takers(board, side, prev);
    int to = move_to(prev);
    int target = side == WHITE ? to + 8 : to - 8;
    for (; takers && n < MAX_MOVES; takers &= takers - 1) {
        int q = bit_scan(takers);
        if (!en_passant_leaves_king_safe(board, side, q, target, to)) continue;
        Move m = pack_move(q, target, to, PAWN, PAWN, PAWN, board[CASTLE_WORD] & 15);
        list[n++] = m;
    }
    return n;
}

[[gnu::noinline]] int add_castling_960(const Board& board, Move* list, int n, int side) {
    for (int r = 2 * side; r < 2 * side + 2; ++r) {
        Move m = castle_960_move(board, side, r);
        if (m && n < MAX_MOVES) list[n++] = m;
    }
    return n;
}

inline int add_castling(const Board& board, const Squares& squares, Move* list, int n, int side) {
    if (!(board[CASTLE_WORD] & (side == WHITE ? 3 : 12))) return n;
    if (is_chess960(board)) [[unlikely]] return add_castling_960(board, list, n, side);
    int k = side == WHITE ? 4 : 60;
    uint64_t rights = board[CASTLE_WORD] & 15;
    if (n < MAX_MOVES && short_castle_allowed(board, squares, side)) {
        list[n++] = pack_move(k, k + 2, k + 2, KING, KING, EMPTY, rights);
    }
    if (n < MAX_MOVES && long_castle_allowed(board, squares, side)) {
        list[n++] = pack_move(k, k - 2, k - 2, KING, KING, EMPTY, rights);
    }
    return n;
}

// What the legal list needs to know about the mover's king: whether it is in
// check, and which own men may stand pinned in front of it (a superset: a
// man found here is tested by making the move).
struct KingSafety {
    int king;
    uint64_t checkers;
    uint64_t maybe_pinned;
    uint64_t occ_without_king;
};

inline KingSafety king_safety(const Board& board, int side, uint64_t occ) {
    KingSafety safety;
    uint64_t own = board[side];
    uint64_t enemy = board[!side];
    int k = bit_scan(own & board[KING]);
    safety.king = k;
    safety.checkers = attackers_of(board, !side, k, occ);
    safety.occ_without_king = occ & square_clear[k];
    safety.maybe_pinned = 0;
    uint64_t rook_rays = rook_attacks(k, occ);
    uint64_t bishop_rays = bishop_attacks(k, occ);
    // A slider that the king would see through one own man pins it.
    uint64_t rook_lines = rook_attacks(k, occ & ~(rook_rays & own)) & ~rook_rays;
    uint64_t bishop_lines = bishop_attacks(k, occ & ~(bishop_rays & own)) & ~bishop_rays;
    if (rook_lines & enemy & (board[ROOK] | board[QUEEN])) safety.maybe_pinned |= rook_rays & own;
    if (bishop_lines & enemy & (board[BISHOP] | board[QUEEN])) safety.maybe_pinned |= bishop_rays & own;
    return safety;
}

// The legality test of the legal list: exact by masks for a king step and
// for a man that is neither pinned nor answering a check, by making the
// move for the rest. A side without its king (only in a set-up position
// where it was taken) is tested by making every move.
inline bool legal(Board& board, Squares& squares, Move m, int side, const KingSafety& safety, bool has_king) {
    if (!has_king) return leaves_king_safe(board, squares, m, side);
    int from = move_from(m);
    if (from == safety.king) return !attackers_of(board, !side, move_to(m), safety.occ_without_king);
    if (!safety.checkers && !(safety.maybe_pinned & square_mask[from])) return true;
    return leaves_king_safe(board, squares, m, side);
}

template <GenMode MODE>
int generate(Board& board, Squares& squares, Move* list, int side, Move prev) {
    int n = 0;
    uint64_t occ = board[WHITE] | board[BLACK];
    uint64_t rights = board[CASTLE_WORD] & 15;
    bool has_king = (board[side] & board[KING]) != 0;
    KingSafety safety{};
    if (MODE == GEN_LEGAL && has_king) safety = king_safety(board, side, occ);
    for (int kind = PAWN; kind <= KING; ++kind) {
        for (uint64_t men = board[side] & board[kind]; men; men &= men - 1) {
            int q = bit_scan(men);
            for (uint64_t to_set = targets<MODE>(board, side, kind, q, occ); to_set; to_set &= to_set - 1) {
                if (n >= MAX_MOVES) goto full;
                int t = bit_scan(to_set);
                int captured = int(squares[t]);
                int new_piece = kind == PAWN && promotes(side, t) ? QUEEN : kind;
                Move m = pack_move(q, t, t, kind, new_piece, captured, rights);
                if (MODE == GEN_LEGAL && !legal(board, squares, m, side, safety, has_king)) continue;
                list[n++] = m;
            }
        }
    }
full:
    if (MODE != GEN_QUIET) n = add_en_passant(board, list, n, side, prev);
    if (MODE != GEN_CAPTURES) n = add_castling(board, squares, list, n, side);
    return n;
}

}  // namespace

bool has_legal_move(Board& board, Squares& squares, int side) {
    uint64_t occ = board[WHITE] | board[BLACK];
    uint64_t rights = board[CASTLE_WORD] & 15;
    bool has_king = (board[side] & board[KING]) != 0;
    KingSafety safety{};
    if (has_king) safety = king_safety(board, side, occ);
    // The king first: in check it is the man most likely to have a move.
    // Castling needs no test of its own: whenever it is allowed, the king's
    // step towards the rook is legal too.
    static constexpr int KINDS[] = {KING, PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
    for (int kind : KINDS) {
        for (uint64_t men = board[side] & board[kind]; men; men &= men - 1) {
            int q = bit_scan(men);
            for (uint64_t to_set = targets<GEN_LEGAL>(board, side, kind, q, occ); to_set; to_set &= to_set - 1) {
                int t = bit_scan(to_set);
                int new_piece = kind == PAWN && promotes(side, t) ? QUEEN : kind;
                Move m = pack_move(q, t, t, kind, new_piece, int(squares[t]), rights);
                if (legal(board, squares, m, side, safety, has_king)) return true;
            }
        }
    }
    // In Chess960 castling may be the one move left (a king beside its rook).
    if (is_chess960(board) && has_king) {
        for (int r = 2 * side; r < 2 * side + 2; ++r) {
            if (castle_960_move(board, side, r)) return true;
        }
    }
    return false;
}

// The en passant capture, which has_legal_move leaves out, is looked for
// only when nothing else is left; out of line, so that the list does not
// weigh on a caller's stack frame.
[[gnu::noinline]] bool no_legal_move(Board& board, Squares& squares, int side, Move prev) {
    if (has_legal_move(board, squares, side)) return false;
    Move list[MAX_MOVES];
    return gen_legal_moves(board, squares, list, side, prev) == 0;
}

int gen_legal_moves(Board& board, Squares& squares, Move* list, int side, Move prev) {
    return generate<GEN_LEGAL>(board, squares, list, side, prev);
}

int gen_captures(Board& board, Squares& squares, Move* list, int side, Move prev) {
    return generate<GEN_CAPTURES>(board, squares, list, side, prev);
}

int gen_quiet_moves(Board& board, Squares& squares, Move* list, int side, Move prev) {
    return generate<GEN_QUIET>(board, squares, list, side, prev);
}

bool move_fits_position(const Board& board, const Squares& squares, Move m, int side, Move prev) {
    int from = move_from(m);
    int to = move_to(m);
    int cap_square = move_cap_square(m);
    int piece = move_piece(m);
    int new_piece = move_new_piece(m);
    int captured = move_captured(m);
    if (side != WHITE && side != BLACK) return false;
    // Chess960 castling, whose squares may hold the king or the rook.
    if (piece == KING && cap_square != to && captured == EMPTY && new_piece == KING) {
        if (!is_chess960(board)) return false;
        for (int r = 2 * side; r < 2 * side + 2; ++r) {
            Move castle = castle_960_move(board, side, r);
            if (castle && (castle & MOVE_CORE_MASK) == (m & MOVE_CORE_MASK)) return true;
        }
        return false;
    }
    if (!is_capture_kind(piece) || from == to) return false;
    if (squares[from] != uint64_t(piece) || !(board[side] & square_mask[from])) return false;
    if (board[side] & square_mask[to]) return false;
    uint64_t occ = board[WHITE] | board[BLACK];

    // En passant: the only move whose capture square differs from its arrival.
    if (cap_square != to) {
        if (piece != PAWN || new_piece != PAWN || captured != PAWN) return false;
        if (!(en_passant_takers(board, side, prev) & square_mask[from])) return false;
        int prev_to = move_to(prev);
        if (cap_square != prev_to || to != (side == WHITE ? prev_to + 8 : prev_to - 8)) return false;
        // The generators keep it only when the mover's king stays safe.
        return en_passant_leaves_king_safe(board, side, from, to, cap_square);
    }

    if (uint64_t(captured) != squares[to]) return false;
    if (captured != EMPTY && !(board[!side] & square_mask[to])) return false;

    if (piece == KING && (to - from == 2 || to - from == -2)) {
        if (new_piece != KING || captured != EMPTY || is_chess960(board)) return false;
        if (from != (side == WHITE ? 4 : 60)) return false;
        return to - from == 2 ? short_castle_allowed(board, squares, side) : long_castle_allowed(board, squares, side);
    }

    int expected_new = piece == PAWN && promotes(side, to) ? QUEEN : piece;
    if (new_piece != expected_new) return false;
    return (targets<GEN_LEGAL>(board, side, piece, from, occ) & square_mask[to]) != 0;
}
