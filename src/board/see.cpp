// Static exchange evaluation by the swap list: each side in turn takes back
// with its least valuable attacker, sliders behind the men that moved join
// in, and the list is folded back from the end so that either side stops
// taking where that is better for it.
#include "board/see.h"

#include "board/attacks.h"

const int SEE_VALUE[16] = {0, 0, 100, 320, 330, 500, 950, 20000, 0, 0, 0, 0, 0, 0, 0, 0};

static inline uint64_t attackers_to(const Board& board, int square, uint64_t occupied) {
    const uint64_t bishops = board[BISHOP] | board[QUEEN];
    const uint64_t rooks = board[ROOK] | board[QUEEN];
    return (leaper_attackers[LEAP_WHITE_CAPTURE][square] & board[WHITE] & board[PAWN]) |
           (leaper_attackers[LEAP_BLACK_CAPTURE][square] & board[BLACK] & board[PAWN]) |
           (leaper_attackers[LEAP_KNIGHT][square] & board[KNIGHT]) |
           (leaper_attackers[LEAP_KING][square] & board[KING]) | (bishop_attacks(square, occupied) & bishops) |
           (rook_attacks(square, occupied) & rooks);
}

int see_value(const Board& board, Move m, int side) {
    // Castling puts no man en prise by itself.
    if (is_castling(m)) return 0;
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = move_piece(m);
    const int new_piece = move_new_piece(m);

    int gain[40];
    int depth = 0;
    gain[0] = SEE_VALUE[move_captured(m) & 15];
    if (new_piece != piece) gain[0] += SEE_VALUE[new_piece & 15] - SEE_VALUE[PAWN];
    int on_square = SEE_VALUE[new_piece & 15];

    uint64_t occupied = (board[WHITE] | board[BLACK]) & ~square_mask[from];
    occupied &= ~square_mask[move_cap_square(m)];
    occupied |= square_mask[to];
    uint64_t attackers = attackers_to(board, to, occupied) & occupied & ~square_mask[to];
    const uint64_t bishops = board[BISHOP] | board[QUEEN];
    const uint64_t rooks = board[ROOK] | board[QUEEN];

    int turn = !side;
    while (depth < 38) {
        const uint64_t own = attackers & board[turn];
        if (!own) break;
        int kind = PAWN;
        uint64_t set = own & board[PAWN];
        while (!set) set = own & board[++kind];
        // A king takes only when nothing can take it back.
        if (kind == KING && (attackers & board[!turn])) break;
        ++depth;
        gain[depth] = on_square - gain[depth - 1];
        on_square = SEE_VALUE[kind];
        occupied &= ~(set & (0 - set));
        if (kind == PAWN || kind == BISHOP || kind == QUEEN) attackers |= bishop_attacks(to, occupied) & bishops;
        if (kind == ROOK || kind == QUEEN) attackers |= rook_attacks(to, occupied) & rooks;
        attackers &= occupied;
        turn = !turn;
    }
    while (depth > 0) {
        --depth;
        if (-gain[depth] < gain[depth + 1]) gain[depth] = -gain[depth + 1];
    }
    return gain[0];
}
