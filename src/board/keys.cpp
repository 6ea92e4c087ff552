// Full position key of the Polyglot scheme and the null-move key update.
#include "board/keys.h"

uint64_t compute_key(const Board& board, int side, Move prev) {
    uint64_t key = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (int kind = PAWN; kind <= KING; ++kind) {
            for (uint64_t men = board[colour] & board[kind]; men; men &= men - 1) {
                key ^= piece_key(kind, colour, bit_scan(men));
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (board[CASTLE_WORD] & (1ULL << i)) key ^= POLYGLOT_RANDOM[RANDOM_CASTLE + i];
    }
    if (en_passant_condition(board, side, prev)) key ^= POLYGLOT_RANDOM[RANDOM_EN_PASSANT + (move_to(prev) & 7)];
    if (side == WHITE) key ^= POLYGLOT_RANDOM[RANDOM_TURN];
    return key;
}

void null_move_key(Board& board, int side, Move prev) {
    uint64_t key = board[KEY_WORD] ^ POLYGLOT_RANDOM[RANDOM_TURN];
    // No en passant capture is possible after a null move.
    if (en_passant_condition(board, side, prev)) key ^= POLYGLOT_RANDOM[RANDOM_EN_PASSANT + (move_to(prev) & 7)];
    board[KEY_WORD] = key;
}
