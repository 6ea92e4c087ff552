// Checkmate and stalemate: does the side to move have any legal move, and
// what a checkmated side scores.
#include "eval/mate.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "frontend/engine_state.h"

constexpr int MATED_PLY_CAP = 2999;

namespace {

// True when the move does not leave the mover's king attacked.
inline bool legal_after(Board& board, Squares& squares, Move m, int side) {
    make_move(board, squares, m, side, 0, 0);
    bool safe = !in_check(board, side);
    unmake_move(board, squares, m, side, 0, 0);
    return safe;
}

// Tries the moves of one man until one is legal.
inline bool any_legal_target(Board& board, Squares& squares, int side, int kind, int from, uint64_t targets) {
    const uint64_t rights = board[CASTLE_WORD] & 15;
    for (; targets; targets &= targets - 1) {
        int to = bit_scan(targets);
        int new_piece = kind == PAWN && (to >= 56 || to < 8) ? QUEEN : kind;
        Move m = pack_move(from, to, to, kind, new_piece, int(squares[to]), rights);
        if (legal_after(board, squares, m, side)) return true;
    }
    return false;
}

inline uint64_t pawn_targets(const Board& board, int side, int q, uint64_t occ) {
    uint64_t empty = ~occ;
    uint64_t result = leaper_attacks[side == WHITE ? LEAP_WHITE_CAPTURE : LEAP_BLACK_CAPTURE][q] & board[!side];
    if (side == WHITE) {
        if (q < 56) {
            uint64_t push = square_mask[q + 8] & empty & leaper_attacks[LEAP_WHITE_PUSH][q];
            result |= push;
            if (push && square_rank(q) == 1) result |= square_mask[q + 16] & empty;
        }
    } else if (q >= 8) {
        uint64_t push = square_mask[q - 8] & empty & leaper_attacks[LEAP_BLACK_PUSH][q];
        result |= push;
        if (push && square_rank(q) == 6) result |= square_mask[q - 16] & empty;
    }
    return result;
}

}  // namespace

// The same answer as asking gen_legal_moves (previous move 0) for a list and
// testing it for emptiness, but it stops at the first legal move and neither
// scores nor sorts. Castling needs no test of its own: whenever a castling
// move is allowed, the king's one-step move towards the rook is legal too.
int no_legal_moves(Board& board, Squares& squares, int side) {
    const uint64_t occ = board[WHITE] | board[BLACK];
    const uint64_t open = ~board[side];
    // The king first: in check it is the man most likely to have a move.
    for (uint64_t men = board[side] & board[KING]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, KING, q, leaper_attacks[LEAP_KING][q] & open)) return 0;
    }
    for (uint64_t men = board[side] & board[PAWN]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, PAWN, q, pawn_targets(board, side, q, occ))) return 0;
    }
    for (uint64_t men = board[side] & board[KNIGHT]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, KNIGHT, q, leaper_attacks[LEAP_KNIGHT][q] & open)) return 0;
    }
    for (uint64_t men = board[side] & board[BISHOP]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, BISHOP, q, bishop_attacks(q, occ) & open)) return 0;
    }
    for (uint64_t men = board[side] & board[ROOK]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, ROOK, q, rook_attacks(q, occ) & open)) return 0;
    }
    for (uint64_t men = board[side] & board[QUEEN]; men; men &= men - 1) {
        int q = bit_scan(men);
        if (any_legal_target(board, squares, side, QUEEN, q, queen_attacks(q, occ) & open)) return 0;
    }
    return 1;
}

int mated_score() {
    int ply = state.game_ply < MATED_PLY_CAP ? state.game_ply : MATED_PLY_CAP;
    if (ply < 0) ply = 0;
    return -(MATE_SCORE + ply);
}
