// Building the magic slider tables and the pawn, knight and king step tables.
#include "board/attacks.h"

// Precomputes attack sets so that later lookups need no walking of rays. Each square owns a block
// of its slider's attack table: the occupancy, cut to the square's mask, times the magic and
// shifted right, gives the offset in that block, and ray_attacks supplies the entry. Stepping men
// get one table by origin and one by target. Both builders read square_mask, so init_square_masks
// must run before either.
uint64_t rook_mask[64];
uint64_t bishop_mask[64];
int rook_start[64];
int bishop_start[64];
uint64_t rook_attack_table[ROOK_TABLE_SIZE];
uint64_t bishop_attack_table[BISHOP_TABLE_SIZE];

uint64_t leaper_attacks[LEAPER_ROWS][64];
uint64_t leaper_attackers[LEAPER_ROWS][64];

const int ROOK_DIRECTIONS[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const int BISHOP_DIRECTIONS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Square steps of each leaper row; a row ends at its first 0 step.
static const int LEAPER_STEPS[LEAPER_ROWS][8] = {
    {0},
    {8},
    {7, 9},
    {-8},
    {-7, -9},
    {17, 15, 10, 6, -6, -10, -15, -17},
    {9, 7, -7, -9, 8, 1, -1, -8},
};

// Squares a slider reaches on an empty board, less the edge square of each ray.
static uint64_t relevant_mask(int square, const int (*directions)[2]) {
    uint64_t mask = 0;
    for (int d = 0; d < 4; ++d) {
        int df = directions[d][0], dr = directions[d][1];
        int file = square_file(square) + df, rank = square_rank(square) + dr;
        // An edge square ends its ray whether occupied or not, so it is left out. The df == 0 and
        // dr == 0 tests let a rook on an edge still see along it: from square 0 the mask is 8 to
        // 48 and 1 to 6, 12 squares.
        while ((df == 0 || (file >= 1 && file <= 6)) && (dr == 0 || (rank >= 1 && rank <= 6))) {
            mask |= square_mask[make_square(file, rank)];
            file += df;
            rank += dr;
        }
    }
    return mask;
}

uint64_t ray_attacks(int square, uint64_t occupancy, const int (*directions)[2]) {
    uint64_t attacks = 0;
    for (int d = 0; d < 4; ++d) {
        int df = directions[d][0], dr = directions[d][1];
        int file = square_file(square) + df, rank = square_rank(square) + dr;
        while (file >= 0 && file <= 7 && rank >= 0 && rank <= 7) {
            uint64_t bit = square_mask[make_square(file, rank)];
            attacks |= bit;
            // The first man met is already in the set, whatever its colour, so callers must remove
            // their own men.
            if (occupancy & bit) break;
            file += df;
            rank += dr;
        }
    }
    return attacks;
}

void init_slider_tables(uint64_t* attack_table, int* start, uint64_t* mask, const int* shift,
                        const uint64_t* magic, const int (*directions)[2]) {
    int count = 0;
    for (int square = 0; square < 64; ++square) {
        start[square] = count;
        mask[square] = relevant_mask(square, directions);
        int size = 1 << (64 - shift[square]);
        for (int j = 0; j < size; ++j) {
            // The k-th mask square, lowest first, is in the subset when bit k of j is set.
            uint64_t subset = 0;
            // For a rook on square 0 the lowest mask squares are 1, 2 and 3, so j = 5 puts men on
            // 1 and 3.
            uint64_t rest = mask[square];
            for (int k = 0; rest; ++k) {
                int s = bit_scan(rest);
                rest &= rest - 1;
                if (j & (1 << k)) subset |= square_mask[s];
            }
            // The shift keeps the offset below size. Subsets that share an offset must have equal
            // attacks, since the later write wins.
            attack_table[count + ((subset * magic[square]) >> shift[square])] =
                ray_attacks(square, subset, directions);
        }
        count += size;
    }
}

void init_attack_tables() {
    init_square_masks();
    init_slider_tables(rook_attack_table, rook_start, rook_mask, rook_shift, rook_magic, ROOK_DIRECTIONS);
    init_slider_tables(bishop_attack_table, bishop_start, bishop_mask, bishop_shift, bishop_magic,
                       BISHOP_DIRECTIONS);
}

void init_leaper_tables() {
    for (int row = 0; row < LEAPER_ROWS; ++row) {
        for (int s = 0; s < 64; ++s) {
            leaper_attacks[row][s] = 0;
            leaper_attackers[row][s] = 0;
        }
    }
    for (int s = 0; s < 64; ++s) {
        for (int row = 0; row < LEAPER_ROWS; ++row) {
            for (int i = 0; i < 8 && LEAPER_STEPS[row][i] != 0; ++i) {
                int t = s + LEAPER_STEPS[row][i];
                int file_distance = square_file(s) - square_file(t);
                // Drops steps that wrap round the board: a knight on 7 stepping 10 lands on 17,
                // six files away.
                if (t < 0 || t > 63 || file_distance > 2 || file_distance < -2) continue;
                leaper_attacks[row][s] |= square_mask[t];
                leaper_attackers[row][t] |= square_mask[s];
            }
        }
    }
}
