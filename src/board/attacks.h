// Attack tables: magic bitboards for the sliders, step tables for pawns,
// knights and kings, and the two attack tests built on them.
#pragma once

#include "board/types.h"

constexpr int LEAP_NONE = 0;
constexpr int LEAP_WHITE_PUSH = 1;
constexpr int LEAP_WHITE_CAPTURE = 2;
constexpr int LEAP_BLACK_PUSH = 3;
constexpr int LEAP_BLACK_CAPTURE = 4;
constexpr int LEAP_KNIGHT = 5;
constexpr int LEAP_KING = 6;
constexpr int LEAPER_ROWS = 7;

constexpr int ROOK_TABLE_SIZE = 102400;
constexpr int BISHOP_TABLE_SIZE = 5248;

extern const uint64_t rook_magic[64];
extern const uint64_t bishop_magic[64];
extern const int rook_shift[64];
extern const int bishop_shift[64];
extern uint64_t rook_mask[64];
extern uint64_t bishop_mask[64];
extern int rook_start[64];
extern int bishop_start[64];
extern uint64_t rook_attack_table[ROOK_TABLE_SIZE];
extern uint64_t bishop_attack_table[BISHOP_TABLE_SIZE];

extern uint64_t leaper_attacks[LEAPER_ROWS][64];
extern uint64_t leaper_attackers[LEAPER_ROWS][64];

// (file step, rank step) pairs in the order the table builder takes them.
extern const int ROOK_DIRECTIONS[4][2];
extern const int BISHOP_DIRECTIONS[4][2];

void init_attack_tables();
void init_slider_tables(uint64_t* attack_table, int* start, uint64_t* mask, const int* shift,
                        const uint64_t* magic, const int (*directions)[2]);
void init_leaper_tables();

// Attack set of a slider by walking its rays (table construction and tests).
uint64_t ray_attacks(int square, uint64_t occupancy, const int (*directions)[2]);

inline uint64_t rook_attacks(int square, uint64_t occupancy) {
    return rook_attack_table[rook_start[square] +
                             (((occupancy & rook_mask[square]) * rook_magic[square]) >> rook_shift[square])];
}

inline uint64_t bishop_attacks(int square, uint64_t occupancy) {
    return bishop_attack_table[bishop_start[square] + (((occupancy & bishop_mask[square]) * bishop_magic[square]) >>
                                                       bishop_shift[square])];
}

inline uint64_t queen_attacks(int square, uint64_t occupancy) {
    return rook_attacks(square, occupancy) | bishop_attacks(square, occupancy);
}

// 1 when a man of colour `attacker` attacks square t.
inline int square_attacked(const Board& board, int attacker, int t) {
    uint64_t occ = board[WHITE] | board[BLACK];
    uint64_t a = board[attacker];
    if (board[QUEEN] & a & queen_attacks(t, occ)) return 1;
    if (board[ROOK] & a & rook_attacks(t, occ)) return 1;
    if (board[BISHOP] & a & bishop_attacks(t, occ)) return 1;
    if (board[KNIGHT] & a & leaper_attackers[LEAP_KNIGHT][t]) return 1;
    if (board[PAWN] & a & leaper_attackers[attacker == BLACK ? LEAP_BLACK_CAPTURE : LEAP_WHITE_CAPTURE][t]) return 1;
    if (board[KING] & a & leaper_attackers[LEAP_KING][t]) return 1;
    return 0;
}

// 1 when the king of `side` is attacked by the other colour.
inline int in_check(const Board& board, int side) {
    int k = bit_scan(board[KING] & board[side]);
    uint64_t occ = board[WHITE] | board[BLACK];
    uint64_t r = rook_attacks(k, occ);
    uint64_t b = bishop_attacks(k, occ);
    uint64_t o = board[!side];
    if (board[QUEEN] & o & (r | b)) return 1;
    if (board[ROOK] & o & r) return 1;
    if (board[BISHOP] & o & b) return 1;
    if (board[KNIGHT] & o & leaper_attackers[LEAP_KNIGHT][k]) return 1;
    if (board[PAWN] & o & leaper_attackers[side == WHITE ? LEAP_BLACK_CAPTURE : LEAP_WHITE_CAPTURE][k]) return 1;
    if (board[KING] & o & leaper_attackers[LEAP_KING][k]) return 1;
    return 0;
}
