// Move rules that the generators and the perft walk share: castling, the
// attackers of a square and the king's safety after en passant (the pawns
// that may take en passant are in keys.h, whose key part they decide).
#pragma once

#include "board/attacks.h"
#include "board/keys.h"
#include "board/types.h"

// Only kings, or kings and one knight or bishop: nobody can mate.
inline bool dead_position(const Board& board) {
    const uint64_t men = board[WHITE] | board[BLACK];
    if (pop_count(men) > 3) return false;
    return (men & (board[PAWN] | board[ROOK] | board[QUEEN])) == 0;
}

// Castling needs the right, the king on its home square, empty squares up to
// a rook on the corner, and no attacked square from the king's up to and
// including the rook's.
inline bool short_castle_allowed(const Board& board, const Squares& squares, int side) {
    uint64_t right = side == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
    if (!(board[CASTLE_WORD] & right)) return false;
    int k = bit_scan(board[side] & board[KING]);
    if (k != (side == WHITE ? 4 : 60)) return false;
    if (squares[k + 1] != EMPTY || squares[k + 2] != EMPTY || squares[k + 3] != ROOK) return false;
    if (in_check(board, side)) return false;
    int o = !side;
    return !square_attacked(board, o, k + 1) && !square_attacked(board, o, k + 2) && !square_attacked(board, o, k + 3);
}

inline bool long_castle_allowed(const Board& board, const Squares& squares, int side) {
    uint64_t right = side == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
    if (!(board[CASTLE_WORD] & right)) return false;
    int k = bit_scan(board[side] & board[KING]);
    if (k != (side == WHITE ? 4 : 60)) return false;
    if (squares[k - 1] != EMPTY || squares[k - 2] != EMPTY || squares[k - 3] != EMPTY || squares[k - 4] != ROOK) {
        return false;
    }
    if (in_check(board, side)) return false;
    int o = !side;
    return !square_attacked(board, o, k - 1) && !square_attacked(board, o, k - 2) &&
           !square_attacked(board, o, k - 3) && !square_attacked(board, o, k - 4);
}

// The squares from a to b and all between them, a and b on one rank.
inline uint64_t rank_span(int a, int b) {
    int low = a < b ? a : b;
    int high = a < b ? b : a;
    return (~0ULL >> (63 - high)) & (~0ULL << low);
}

// The men of colour `attacker` that attack t with the given occupancy.
inline uint64_t attackers_of(const Board& board, int attacker, int t, uint64_t occ) {
    uint64_t a = board[attacker];
    uint64_t rooks = (board[ROOK] | board[QUEEN]) & a;
    uint64_t bishops = (board[BISHOP] | board[QUEEN]) & a;
    return (rooks & rook_attacks(t, occ)) | (bishops & bishop_attacks(t, occ)) |
           (board[KNIGHT] & a & leaper_attackers[LEAP_KNIGHT][t]) |
           (board[PAWN] & a & leaper_attackers[attacker == BLACK ? LEAP_BLACK_CAPTURE : LEAP_WHITE_CAPTURE][t]) |
           (board[KING] & a & leaper_attackers[LEAP_KING][t]);
}

// An en passant capture keeps the mover's king safe (judged on a copy of the
// board after the capture; it is the one move that can uncover a rank).
inline bool en_passant_leaves_king_safe(const Board& board, int side, int from, int to, int cap_square) {
    Board after = board;
    after[side] = (after[side] & square_clear[from]) | square_mask[to];
    after[PAWN] = (after[PAWN] & square_clear[from] & square_clear[cap_square]) | square_mask[to];
    after[!side] &= square_clear[cap_square];
    return !in_check(after, side);
}

// Chess960 castling by right bit r (0..3, of `side`), or 0 when it is not
// allowed: the right is set, king and rook stand on their homes, every
// square the two cross or land on is empty but for the two of them, and no
// square from the king's home to its arrival, both included, is attacked
// (judged without the king and the rook, so that the rook leaving uncovers
// no attack on the king's arrival).
inline Move castle_960_move(const Board& board, int side, int r) {
    if (!(board[CASTLE_WORD] & (1ULL << r))) return 0;
    int k = castle_king_home(board, side);
    int rook = castle_rook_home(board, r);
    uint64_t own = board[side];
    if (!(own & board[KING] & square_mask[k]) || !(own & board[ROOK] & square_mask[rook])) return 0;
    int base = side == WHITE ? 0 : 56;
    bool short_side = (r & 1) == 0;
    int king_to = base + (short_side ? 6 : 2);
    int rook_to = base + (short_side ? 5 : 3);
    uint64_t occ = (board[WHITE] | board[BLACK]) & square_clear[k] & square_clear[rook];
    uint64_t king_path = rank_span(k, king_to);
    if (occ & (king_path | rank_span(rook, rook_to))) return 0;
    for (; king_path; king_path &= king_path - 1) {
        if (attackers_of(board, !side, bit_scan(king_path), occ)) return 0;
    }
    return pack_move(k, king_to, side == WHITE ? rook + 8 : rook - 8, KING, KING, EMPTY, board[CASTLE_WORD] & 15);
}
