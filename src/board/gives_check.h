// Whether a move checks the other king, found before it is made: from the
// man on its arrival square, or from a slider of the mover's that its
// departure (or an en passant capture) uncovers. Castling counts as a
// check (the rook's is not worked out), so a caller that spares checks
// spares it too.
#pragma once

#include "board/attacks.h"
#include "board/types.h"

inline bool move_gives_check(const Board& board, Move m, int side) {
    if (is_castling(m)) return true;
    const uint64_t king = board[KING] & board[!side];
    if (!king) return false;
    const int king_square = bit_scan(king);
    const int from = move_from(m);
    const int to = move_to(m);
    uint64_t occupied = ((board[WHITE] | board[BLACK]) & ~square_mask[from] & ~square_mask[move_cap_square(m)]) |
                        square_mask[to];
    switch (move_new_piece(m)) {
    case PAWN:
        if (leaper_attacks[side == WHITE ? LEAP_WHITE_CAPTURE : LEAP_BLACK_CAPTURE][to] & king) return true;
        break;
    case KNIGHT:
        if (leaper_attacks[LEAP_KNIGHT][to] & king) return true;
        break;
    case BISHOP:
        if (bishop_attacks(to, occupied) & king) return true;
        break;
    case ROOK:
        if (rook_attacks(to, occupied) & king) return true;
        break;
    case QUEEN:
        if (queen_attacks(to, occupied) & king) return true;
        break;
    default:
        break;
    }
    const uint64_t own = board[side] & ~square_mask[from];
    const uint64_t diagonal = own & (board[BISHOP] | board[QUEEN]);
    const uint64_t straight = own & (board[ROOK] | board[QUEEN]);
    return (bishop_attacks(king_square, occupied) & diagonal) || (rook_attacks(king_square, occupied) & straight);
}
