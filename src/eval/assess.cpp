// The default search's hand-written evaluation. Every term is a (middlegame, endgame) pair
// summed white minus black; the two sums are blended by the phase (the
// pieces left on the board), the endgame part scaled down in drawish
// endgames, and the result turned to the side to move's view. Integers
// only, so that every build gives the same score.
#include "eval/assess.h"
#include "eval/assess_weights.h"

#include <array>
#include <cstring>

#include "board/attacks.h"

namespace {

constexpr uint64_t FILE_A = 0x0101010101010101ULL;
constexpr uint64_t FILE_H = FILE_A << 7;
constexpr uint64_t RANK_1 = 0xffULL;
constexpr uint64_t LIGHT_SQUARES = 0x55aa55aa55aa55aaULL;

// What each kind adds to the phase; 24 is the full set of pieces.
constexpr int PHASE_WEIGHT[8] = {0, 0, 0, 1, 1, 2, 4, 0};
constexpr int FULL_PHASE = 24;
// Endgame scale, out of 128.
constexpr int FULL_SCALE = 128;
// The piece values the endgame scale counts with, apart from the weights:
// which endgames are drawish does not change with the tuning.
constexpr int SCALE_VALUE[8] = {0, 0, 110, 330, 355, 580, 1080, 0};

// The compiled-in weights: the block that tools/assess_tune.cpp writes,
// pasted in whole (see assess_weights.h for what each field is).
constexpr AssessWeights DEFAULT_WEIGHTS = {
    .material_mg = {0, 0, 85, 335, 350, 480, 1000, 0},
    .material_eg = {0, 0, 110, 330, 355, 580, 1080, 0},
    .pawn_mg =
        {
        0, 0, 0, 0, 0, 0, 0, 0,  //
        35, 35, 35, 40, 40, 35, 35, 35,  //
        12, 12, 18, 26, 26, 18, 12, 12,  //
        4, 4, 10, 20, 20, 10, 4, 4,  //
        -2, 0, 6, 16, 16, 4, -2, -4,  //
        -2, 2, 4, 6, 6, -4, 2, 0,  //
        0, 4, 2, -10, -10, 6, 8, 2,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        },
    .pawn_eg =
        {
        0, 0, 0, 0, 0, 0, 0, 0,  //
        60, 60, 55, 50, 50, 55, 60, 60,  //
        32, 32, 28, 25, 25, 28, 32, 32,  //
        16, 16, 13, 10, 10, 13, 16, 16,  //
        6, 6, 4, 2, 2, 4, 6, 6,  //
        0, 0, -2, -2, -2, -2, 0, 0,  //
        -2, -2, -4, -4, -4, -4, -2, -2,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        },
    .knight_mg =
        {
        -60, -30, -20, -15, -15, -20, -30, -60,  //
        -30, -12, 5, 10, 10, 5, -12, -30,  //
        -20, 8, 18, 24, 24, 18, 8, -20,  //
        -15, 10, 20, 26, 26, 20, 10, -15,  //
        -18, 4, 14, 20, 20, 14, 4, -18,  //
        -24, -2, 10, 12, 12, 10, -2, -24,  //
        -32, -18, -6, 0, 0, -6, -18, -32,  //
        -50, -28, -22, -18, -18, -22, -28, -50,  //
        },
    .knight_eg =
        {
        -40, -25, -15, -10, -10, -15, -25, -40,  //
        -25, -10, 0, 5, 5, 0, -10, -25,  //
        -15, 0, 10, 15, 15, 10, 0, -15,  //
        -10, 5, 15, 20, 20, 15, 5, -10,  //
        -10, 5, 15, 20, 20, 15, 5, -10,  //
        -15, 0, 10, 15, 15, 10, 0, -15,  //
        -25, -10, 0, 5, 5, 0, -10, -25,  //
        -40, -25, -15, -10, -10, -15, -25, -40,  //
        },
    .bishop_mg =
        {
        -18, -8, -10, -12, -12, -10, -8, -18,  //
        -8, 4, 0, 0, 0, 0, 4, -8,  //
        -6, 6, 8, 8, 8, 8, 6, -6,  //
        -6, 6, 10, 14, 14, 10, 6, -6,  //
        -6, 10, 12, 14, 14, 12, 10, -6,  //
        -2, 10, 10, 10, 10, 10, 10, -2,  //
        -6, 14, 6, 6, 6, 6, 14, -6,  //
        -18, -6, -12, -10, -10, -12, -6, -18,  //
        },
    .bishop_eg =
        {
        -14, -8, -6, -4, -4, -6, -8, -14,  //
        -8, -2, 0, 2, 2, 0, -2, -8,  //
        -6, 0, 4, 6, 6, 4, 0, -6,  //
        -4, 2, 6, 10, 10, 6, 2, -4,  //
        -4, 2, 6, 10, 10, 6, 2, -4,  //
        -6, 0, 4, 6, 6, 4, 0, -6,  //
        -8, -2, 0, 2, 2, 0, -2, -8,  //
        -14, -8, -6, -4, -4, -6, -8, -14,  //
        },
    .rook_mg =
        {
        6, 8, 10, 12, 12, 10, 8, 6,  //
        14, 18, 18, 18, 18, 18, 18, 14,  //
        -4, 0, 2, 4, 4, 2, 0, -4,  //
        -6, -2, 0, 2, 2, 0, -2, -6,  //
        -8, -4, -2, 0, 0, -2, -4, -8,  //
        -10, -4, -2, 0, 0, -2, -4, -10,  //
        -12, -6, -2, 0, 0, -2, -6, -12,  //
        -6, -2, 2, 8, 8, 4, -2, -6,  //
        },
    .rook_eg =
        {
        6, 6, 6, 6, 6, 6, 6, 6,  //
        10, 10, 10, 10, 10, 10, 10, 10,  //
        2, 2, 2, 2, 2, 2, 2, 2,  //
        0, 0, 0, 0, 0, 0, 0, 0,  //
        -2, -2, -2, -2, -2, -2, -2, -2,  //
        -4, -4, -4, -4, -4, -4, -4, -4,  //
        -6, -6, -6, -6, -6, -6, -6, -6,  //
        -6, -4, -2, 0, 0, -2, -4, -6,  //
        },
    .queen_mg =
        {
        -12, -8, -4, -2, -2, -4, -8, -12,  //
        -6, -6, 0, 0, 0, 0, -6, -6,  //
        -6, 0, 4, 4, 4, 4, 0, -6,  //
        -4, 0, 4, 4, 4, 4, 0, -4,  //
        -4, 0, 4, 4, 4, 4, 0, -4,  //
        -6, 2, 4, 2, 2, 4, 2, -6,  //
        -10, -2, 4, 4, 4, 2, -2, -10,  //
        -14, -10, -6, 2, -2, -8, -10, -14,  //
        },
    .queen_eg =
        {
        -20, -12, -8, -6, -6, -8, -12, -20,  //
        -12, -4, 0, 4, 4, 0, -4, -12,  //
        -8, 0, 8, 10, 10, 8, 0, -8,  //
        -6, 4, 10, 14, 14, 10, 4, -6,  //
        -6, 4, 10, 14, 14, 10, 4, -6,  //
        -8, 0, 8, 10, 10, 8, 0, -8,  //
        -12, -4, 0, 4, 4, 0, -4, -12,  //
        -20, -12, -8, -6, -6, -8, -12, -20,  //
        },
    .king_mg =
        {
        -70, -70, -70, -70, -70, -70, -70, -70,  //
        -60, -60, -60, -60, -60, -60, -60, -60,  //
        -50, -50, -55, -60, -60, -55, -50, -50,  //
        -40, -45, -50, -55, -55, -50, -45, -40,  //
        -30, -35, -40, -45, -45, -40, -35, -30,  //
        -15, -20, -25, -30, -30, -25, -20, -15,  //
        8, 6, -10, -22, -22, -10, 6, 8,  //
        22, 32, 10, -12, -4, -12, 34, 24,  //
        },
    .king_eg =
        {
        -50, -30, -20, -15, -15, -20, -30, -50,  //
        -28, -8, 2, 6, 6, 2, -8, -28,  //
        -18, 4, 16, 22, 22, 16, 4, -18,  //
        -15, 8, 22, 28, 28, 22, 8, -15,  //
        -18, 4, 18, 24, 24, 18, 4, -18,  //
        -22, -2, 10, 14, 14, 10, -2, -22,  //
        -32, -14, -4, 0, 0, -4, -14, -32,  //
        -54, -34, -24, -20, -20, -24, -34, -54,  //
        },
    .knight_mobility_mg = {-35, -20, -8, 0, 6, 11, 15, 18, 20},
    .knight_mobility_eg = {-40, -25, -10, 0, 7, 12, 16, 18, 20},
    .bishop_mobility_mg = {-35, -22, -10, -2, 5, 11, 16, 20, 24, 27, 30, 32, 34, 35},
    .bishop_mobility_eg = {-45, -28, -14, -4, 4, 11, 17, 22, 26, 30, 33, 35, 37, 38},
    .rook_mobility_mg = {-25, -16, -9, -4, 0, 3, 6, 9, 12, 14, 16, 18, 19, 20, 21},
    .rook_mobility_eg = {-45, -28, -14, -4, 4, 12, 19, 25, 30, 35, 39, 42, 45, 47, 48},
    .queen_mobility_mg = {-20, -16, -12, -9, -6, -3, 0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 18, 19, 19, 20, 20, 20, 20, 20},
    .queen_mobility_eg = {-40, -32, -25, -19, -13, -8, -3, 1, 5, 9, 13, 16, 19, 22, 24, 26, 28, 30, 32, 33, 34, 35, 36, 37, 38, 38, 38, 38},
    .passed_mg = {0, 5, 8, 14, 28, 50, 80, 0},
    .passed_eg = {0, 12, 16, 28, 50, 85, 130, 0},
    .connected_mg = {0, 4, 6, 10, 18, 30, 50, 0},
    .connected_eg = {0, 2, 4, 8, 14, 24, 40, 0},
    .doubled_mg = 10,
    .doubled_eg = 22,
    .isolated_mg = 10,
    .isolated_eg = 12,
    .exposed_weak_mg = 8,
    .backward_mg = 8,
    .backward_eg = 10,
    .passer_weight = {0, 0, 0, 1, 2, 4, 6, 0},
    .passer_enemy_king_eg = 5,
    .passer_own_king_eg = 2,
    .passer_free_stop_mg = 2,
    .passer_free_path_eg = 6,
    .passer_safe_path_eg = 8,
    .passer_safe_stop_eg = 4,
    .unstoppable_eg = 500,
    .bishop_pair_mg = 30,
    .bishop_pair_eg = 50,
    .rook_open_mg = 25,
    .rook_open_eg = 10,
    .rook_half_open_mg = 12,
    .rook_half_open_eg = 6,
    .rook_seventh_mg = 15,
    .rook_seventh_eg = 25,
    .knight_outpost_mg = 25,
    .knight_outpost_eg = 15,
    .bishop_outpost_mg = 14,
    .bishop_outpost_eg = 6,
    .minor_behind_pawn_mg = 8,
    .bad_bishop_mg = 2,
    .bad_bishop_eg = 3,
    .pawn_threat_mg = 45,
    .pawn_threat_eg = 35,
    .minor_threat_mg = 25,
    .minor_threat_eg = 20,
    .hanging_mg = 20,
    .hanging_eg = 15,
    .hanging_pawn_mg = 4,
    .hanging_pawn_eg = 10,
    .zone_attack_weight = {0, 0, 0, 9, 7, 9, 12, 0},
    .safe_check_weight = {0, 0, 0, 25, 15, 25, 25, 0},
    .max_king_danger_mg = 900,
    .shield_penalty = {0, 0, 8, 20, 35},
    .own_file_open_penalty = 10,
    .file_open_penalty = 10,
    .storm_penalty = {0, 0, 20, 12, 6},
    .tempo_mg = 16,
    .tempo_eg = 6,
};


struct Masks {
    uint64_t file[8];
    uint64_t adjacent_files[8];
    // The squares in front of a pawn on its file, by colour and square.
    uint64_t forward[2][64];
    // In front of it on its file and the two next to it: a pawn is passed
    // when no enemy pawn stands there.
    uint64_t passed[2][64];
    // In front of it on the two files next to it: where the enemy pawns
    // that could ever attack the square stand.
    uint64_t attack_span[2][64];
    // On the two files next to it, level with it or behind: where own pawns
    // that could ever defend it stand.
    uint64_t support_span[2][64];
    int distance[64][64];
};

constexpr Masks make_masks() {
    Masks m{};
    for (int f = 0; f < 8; ++f) {
        m.file[f] = FILE_A << f;
        m.adjacent_files[f] = (f > 0 ? FILE_A << (f - 1) : 0) | (f < 7 ? FILE_A << (f + 1) : 0);
    }
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        for (int t = 0; t < 64; ++t) {
            const int tf = t & 7, tr = t >> 3;
            const int df = tf > f ? tf - f : f - tf;
            const int dr = tr > r ? tr - r : r - tr;
            m.distance[s][t] = df > dr ? df : dr;
            const uint64_t bit = 1ULL << t;
            if (df == 0 && tr > r) m.forward[WHITE][s] |= bit;
            if (df == 0 && tr < r) m.forward[BLACK][s] |= bit;
            if (df <= 1 && tr > r) m.passed[WHITE][s] |= bit;
            if (df <= 1 && tr < r) m.passed[BLACK][s] |= bit;
            if (df == 1 && tr > r) m.attack_span[WHITE][s] |= bit;
            if (df == 1 && tr < r) m.attack_span[BLACK][s] |= bit;
            if (df == 1 && tr <= r) m.support_span[WHITE][s] |= bit;
            if (df == 1 && tr >= r) m.support_span[BLACK][s] |= bit;
        }
    }
    return m;
}

constexpr Masks MASKS = make_masks();

// Material and piece-square terms together, by colour, kind and square.
struct PlacementTables {
    int mg[2][8][64];
    int eg[2][8][64];
};

constexpr PlacementTables make_placement(const AssessWeights& W) {
    PlacementTables t{};
    const int* mg_tables[8] = {nullptr, nullptr, W.pawn_mg, W.knight_mg, W.bishop_mg, W.rook_mg, W.queen_mg, W.king_mg};
    const int* eg_tables[8] = {nullptr, nullptr, W.pawn_eg, W.knight_eg, W.bishop_eg, W.rook_eg, W.queen_eg, W.king_eg};
    for (int kind = PAWN; kind <= KING; ++kind) {
        for (int s = 0; s < 64; ++s) {
            t.mg[WHITE][kind][s] = W.material_mg[kind] + mg_tables[kind][s ^ 56];
            t.eg[WHITE][kind][s] = W.material_eg[kind] + eg_tables[kind][s ^ 56];
            t.mg[BLACK][kind][s] = W.material_mg[kind] + mg_tables[kind][s];
            t.eg[BLACK][kind][s] = W.material_eg[kind] + eg_tables[kind][s];
        }
    }
    return t;
}

constexpr PlacementTables DEFAULT_PLACEMENT = make_placement(DEFAULT_WEIGHTS);

// The tuner's weights and their placement tables.
AssessWeights tuning_weights = DEFAULT_WEIGHTS;
PlacementTables tuning_placement = DEFAULT_PLACEMENT;

inline int relative_rank(int colour, int square) { return colour == WHITE ? square >> 3 : 7 - (square >> 3); }
inline int forward_step(int colour) { return colour == WHITE ? 8 : -8; }

inline uint64_t pawn_attack_set(uint64_t pawns, int colour) {
    if (colour == WHITE) return ((pawns << 7) & ~FILE_H) | ((pawns << 9) & ~FILE_A);
    return ((pawns >> 9) & ~FILE_H) | ((pawns >> 7) & ~FILE_A);
}

// The pawns of one colour defending square s.
inline uint64_t pawn_defenders(int colour, int s) {
    return leaper_attackers[colour == WHITE ? LEAP_WHITE_CAPTURE : LEAP_BLACK_CAPTURE][s];
}

// The pawn terms of one colour (piece-square tables included), and its
// passed pawns.
template <const AssessWeights& W, const PlacementTables& P>
void pawn_terms(uint64_t own, uint64_t enemy, int colour, int& mg, int& eg, uint64_t& passed) {
    const int them = !colour;
    const uint64_t enemy_attacks = pawn_attack_set(enemy, them);
    for (uint64_t set = own; set; set &= set - 1) {
        const int s = bit_scan(set);
        const int f = s & 7;
        const int r = relative_rank(colour, s);
        mg += P.mg[colour][PAWN][s];
        eg += P.eg[colour][PAWN][s];

        const bool opposed = (MASKS.forward[colour][s] & enemy) != 0;
        const bool doubled = (MASKS.forward[colour][s] & own) != 0;
        const bool isolated = (MASKS.adjacent_files[f] & own) == 0;
        const uint64_t supporters = pawn_defenders(colour, s) & own;
        const uint64_t beside = ((s & 7) > 0 ? square_mask[s - 1] : 0) | ((s & 7) < 7 ? square_mask[s + 1] : 0);
        const bool phalanx = (beside & own) != 0;

        if (doubled) {
            mg -= W.doubled_mg;
            eg -= W.doubled_eg;
        }
        if (!(MASKS.passed[colour][s] & enemy) && !doubled) {
            passed |= square_mask[s];
            mg += W.passed_mg[r];
            eg += W.passed_eg[r];
        }
        if (supporters || phalanx) {
            // A chain pawn that meets no enemy pawn on its file is worth more.
            const int bonus_mg = W.connected_mg[r] * (phalanx ? 3 : 2) / (opposed ? 4 : 2);
            const int bonus_eg = W.connected_eg[r] * (phalanx ? 3 : 2) / (opposed ? 4 : 2);
            mg += bonus_mg + 2 * pop_count(supporters);
            eg += bonus_eg + 2 * pop_count(supporters);
        } else if (isolated) {
            mg -= W.isolated_mg + (opposed ? 0 : W.exposed_weak_mg);
            eg -= W.isolated_eg;
        } else if (r < 7 && !(MASKS.support_span[colour][s] & own) &&
                   (enemy_attacks & square_mask[s + forward_step(colour)])) {
            // Backward: no own pawn can ever come to defend it, and its step
            // forward is guarded by an enemy pawn.
            mg -= W.backward_mg + (opposed ? 0 : W.exposed_weak_mg);
            eg -= W.backward_eg;
        }
    }
}

template <const AssessWeights& W, const PlacementTables& P>
const PawnEntry& probe_pawns(const Board& board, PawnCache& cache) {
    const uint64_t white_pawns = board[PAWN] & board[WHITE];
    const uint64_t black_pawns = board[PAWN] & board[BLACK];
    const uint64_t hash = white_pawns * 0x9e3779b97f4a7c15ULL ^ (black_pawns * 0xc2b2ae3d27d4eb4fULL + 0x165667b1ULL);
    PawnEntry& e = cache.entries[(hash >> 40) & (PAWN_CACHE_SIZE - 1)];
    if (e.white_pawns == white_pawns && e.black_pawns == black_pawns) return e;
    int white_mg = 0, white_eg = 0, black_mg = 0, black_eg = 0;
    uint64_t passed = 0;
    pawn_terms<W, P>(white_pawns, black_pawns, WHITE, white_mg, white_eg, passed);
    pawn_terms<W, P>(black_pawns, white_pawns, BLACK, black_mg, black_eg, passed);
    e.white_pawns = white_pawns;
    e.black_pawns = black_pawns;
    e.passed = passed;
    e.middlegame = white_mg - black_mg;
    e.endgame = white_eg - black_eg;
    return e;
}

// The pawn shield and storm in front of a king of `colour` on square k:
// a penalty, 0 for a king behind three unmoved pawns.
template <const AssessWeights& W, const PlacementTables& P>
int shelter_penalty(uint64_t own, uint64_t enemy, int colour, int k) {
    const int kf = (k & 7) < 1 ? 1 : (k & 7) > 6 ? 6 : (k & 7);
    const int kr = relative_rank(colour, k);
    int penalty = 0;
    for (int f = kf - 1; f <= kf + 1; ++f) {
        const uint64_t file = MASKS.file[f];
        // Own and enemy pawns on the file from the king's rank forward.
        const uint64_t ahead = MASKS.forward[colour][make_square(f, k >> 3)] | square_mask[make_square(f, k >> 3)];
        const uint64_t own_here = own & file & ahead;
        const uint64_t enemy_here = enemy & file & ahead;
        int own_distance = 4;
        if (own_here) {
            const int s = colour == WHITE ? bit_scan(own_here) : 63 - std::countl_zero(own_here);
            const int d = relative_rank(colour, s) - kr;
            own_distance = d < 4 ? d : 4;
        }
        penalty += W.shield_penalty[own_distance];
        if (!(own & file)) penalty += W.own_file_open_penalty + (enemy & file ? 0 : W.file_open_penalty);
        if (enemy_here) {
            const int s = colour == WHITE ? bit_scan(enemy_here) : 63 - std::countl_zero(enemy_here);
            const int d = relative_rank(colour, s) - kr;
            if (d >= 2 && d <= 4) {
                // A storming pawn stuck on an own pawn opens nothing soon.
                const bool blocked = own_distance == d - 1;
                penalty += blocked ? W.storm_penalty[d] / 2 : W.storm_penalty[d];
            }
        }
    }
    return penalty;
}

// The shelter of the king, or of the square it may still castle to when
// that one is better.
template <const AssessWeights& W, const PlacementTables& P>
int king_shelter(const Board& board, int colour, int k) {
    const uint64_t own = board[PAWN] & board[colour];
    const uint64_t enemy = board[PAWN] & board[!colour];
    int best = shelter_penalty<W, P>(own, enemy, colour, k);
    const uint64_t rights = board[CASTLE_WORD];
    const uint64_t short_right = colour == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
    const uint64_t long_right = colour == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
    // The king castles to the g-file or the c-file from its home: e1 / e8,
    // or in Chess960 the square it started on.
    const int base = colour == WHITE ? 0 : 56;
    const int home = is_chess960(board) ? castle_king_home(board, colour) : base + 4;
    if (k == home && (rights & short_right)) {
        const int p = shelter_penalty<W, P>(own, enemy, colour, base + 6);
        if (p < best) best = p;
    }
    if (k == home && (rights & long_right)) {
        const int p = shelter_penalty<W, P>(own, enemy, colour, base + 2);
        if (p < best) best = p;
    }
    return best;
}

// What one colour's pieces do: placed, mobile, attacking the enemy king.
struct SideWork {
    uint64_t attacks[8];  // by kind; 0 = everything
    uint64_t pawn_attacks;
    int zone_attackers;
    int zone_units;
    bool queen_in_zone;
};

inline int chebyshev(int a, int b) { return MASKS.distance[a][b]; }

// Knights, bishops, rooks and queens of `colour`: placement, mobility, file
// and outpost terms, attacks counted for the king safety and the threats.
template <const AssessWeights& W, const PlacementTables& P>
void piece_terms(const Board& board, int colour, SideWork& work, const SideWork& enemy_work, int& mg, int& eg) {
    const int them = !colour;
    const uint64_t occupied = board[WHITE] | board[BLACK];
    const uint64_t own = board[colour];
    const uint64_t own_pawns = board[PAWN] & own;
    const uint64_t enemy_pawns = board[PAWN] & board[them];
    const uint64_t mobility_area = ~own & ~enemy_work.pawn_attacks;
    const int enemy_king = bit_scan(board[KING] & board[them]);
    uint64_t zone = leaper_attacks[LEAP_KING][enemy_king] | square_mask[enemy_king];
    zone |= them == WHITE ? zone << 8 : zone >> 8;
    const uint64_t outpost_ranks = colour == WHITE ? 0x0000ffffff000000ULL : 0x000000ffffff0000ULL;

    for (int kind = KNIGHT; kind <= QUEEN; ++kind) {
        for (uint64_t set = board[kind] & own; set; set &= set - 1) {
            const int s = bit_scan(set);
            mg += P.mg[colour][kind][s];
            eg += P.eg[colour][kind][s];
            uint64_t attacks;
            if (kind == KNIGHT) attacks = leaper_attacks[LEAP_KNIGHT][s];
            else if (kind == BISHOP) attacks = bishop_attacks(s, occupied);
            else if (kind == ROOK) attacks = rook_attacks(s, occupied);
            else attacks = queen_attacks(s, occupied);
            work.attacks[kind] |= attacks;

            const int mobility = pop_count(attacks & mobility_area);
            if (kind == KNIGHT) {
                mg += W.knight_mobility_mg[mobility];
                eg += W.knight_mobility_eg[mobility];
            } else if (kind == BISHOP) {
                mg += W.bishop_mobility_mg[mobility];
                eg += W.bishop_mobility_eg[mobility];
            } else if (kind == ROOK) {
                mg += W.rook_mobility_mg[mobility];
                eg += W.rook_mobility_eg[mobility];
            } else {
                mg += W.queen_mobility_mg[mobility];
                eg += W.queen_mobility_eg[mobility];
            }

            const uint64_t in_zone = attacks & zone;
            if (in_zone) {
                ++work.zone_attackers;
                work.zone_units += W.zone_attack_weight[kind] * pop_count(in_zone);
                if (kind == QUEEN) work.queen_in_zone = true;
            }

            if (kind == KNIGHT || kind == BISHOP) {
                // An outpost: on the enemy's side, defended by a pawn, out of
                // reach of every enemy pawn.
                if ((outpost_ranks & square_mask[s]) && (pawn_defenders(colour, s) & own_pawns) &&
                    !(MASKS.attack_span[colour][s] & enemy_pawns)) {
                    mg += kind == KNIGHT ? W.knight_outpost_mg : W.bishop_outpost_mg;
                    eg += kind == KNIGHT ? W.knight_outpost_eg : W.bishop_outpost_eg;
                }
                const int front = s + forward_step(colour);
                if (front >= 0 && front < 64 && (board[PAWN] & square_mask[front])) mg += W.minor_behind_pawn_mg;
                if (kind == BISHOP) {
                    const uint64_t colour_squares = (LIGHT_SQUARES & square_mask[s]) ? LIGHT_SQUARES : ~LIGHT_SQUARES;
                    const int blockers = pop_count(own_pawns & colour_squares);
                    mg -= W.bad_bishop_mg * blockers;
                    eg -= W.bad_bishop_eg * blockers;
                }
            } else if (kind == ROOK) {
                const uint64_t file = MASKS.file[s & 7];
                if (!(file & own_pawns)) {
                    if (!(file & enemy_pawns)) {
                        mg += W.rook_open_mg;
                        eg += W.rook_open_eg;
                    } else {
                        mg += W.rook_half_open_mg;
                        eg += W.rook_half_open_eg;
                    }
                }
                // The seventh rank, when enemy pawns stand there or it shuts
                // the enemy king in on the last.
                if (relative_rank(colour, s) == 6 &&
                    ((enemy_pawns & (colour == WHITE ? RANK_1 << 48 : RANK_1 << 8)) ||
                     relative_rank(colour, enemy_king) == 7)) {
                    mg += W.rook_seventh_mg;
                    eg += W.rook_seventh_eg;
                }
            }
        }
    }
    const int own_king = bit_scan(board[KING] & own);
    work.attacks[KING] = leaper_attacks[LEAP_KING][own_king];
    work.attacks[PAWN] = work.pawn_attacks;
    work.attacks[0] = work.attacks[PAWN] | work.attacks[KNIGHT] | work.attacks[BISHOP] | work.attacks[ROOK] |
                      work.attacks[QUEEN] | work.attacks[KING];
}

// King terms of `colour`'s king: placement, shelter, the danger from the
// enemy's attacks (work of the enemy, own work for the guarded squares).
template <const AssessWeights& W, const PlacementTables& P>
void king_terms(const Board& board, int colour, const SideWork& own_work, const SideWork& enemy_work, int& mg,
                int& eg) {
    const int them = !colour;
    const int k = bit_scan(board[KING] & board[colour]);
    mg += P.mg[colour][KING][k];
    eg += P.eg[colour][KING][k];

    const int shelter = king_shelter<W, P>(board, colour, k);
    mg -= shelter;

    const uint64_t occupied = board[WHITE] | board[BLACK];
    const bool enemy_queen = (board[QUEEN] & board[them]) != 0;
    int danger = 0;
    if (enemy_work.zone_attackers >= 2 || enemy_work.queen_in_zone) danger += enemy_work.zone_units;
    // Checks from squares the king's side does not guard, by kind.
    const uint64_t safe = ~board[them] & ~own_work.attacks[0];
    const uint64_t knight_checks = leaper_attacks[LEAP_KNIGHT][k] & safe;
    const uint64_t bishop_checks = bishop_attacks(k, occupied) & safe;
    const uint64_t rook_checks = rook_attacks(k, occupied) & safe;
    if (knight_checks & enemy_work.attacks[KNIGHT]) danger += W.safe_check_weight[KNIGHT];
    if (bishop_checks & enemy_work.attacks[BISHOP]) danger += W.safe_check_weight[BISHOP];
    if (rook_checks & enemy_work.attacks[ROOK]) danger += W.safe_check_weight[ROOK];
    if ((bishop_checks | rook_checks) & enemy_work.attacks[QUEEN]) danger += W.safe_check_weight[QUEEN];
    danger += shelter / 4;
    if (!enemy_queen) danger /= 2;
    if (danger > 0) {
        const int loss = danger * danger / 64;
        mg -= loss < W.max_king_danger_mg ? loss : W.max_king_danger_mg;
        eg -= danger / 4;
    }
}

// Passed pawns of `colour` with the kings and pieces around them.
template <const AssessWeights& W, const PlacementTables& P>
void passer_terms(const Board& board, int colour, uint64_t passed, const SideWork& enemy_work, int side, int& mg,
                  int& eg) {
    const int them = !colour;
    const uint64_t occupied = board[WHITE] | board[BLACK];
    const int own_king = bit_scan(board[KING] & board[colour]);
    const int enemy_king = bit_scan(board[KING] & board[them]);
    const bool enemy_pieces = (board[them] & ~board[PAWN] & ~board[KING]) != 0;
    for (uint64_t set = passed & board[colour]; set; set &= set - 1) {
        const int s = bit_scan(set);
        const int r = relative_rank(colour, s);
        if (r == 7) continue;
        const int stop = s + forward_step(colour);
        const uint64_t path = MASKS.forward[colour][s];
        const int w = W.passer_weight[r];
        if (w) {
            const int enemy_distance = chebyshev(enemy_king, stop);
            const int own_distance = chebyshev(own_king, stop);
            eg += w * (W.passer_enemy_king_eg * (enemy_distance < 5 ? enemy_distance : 5) -
                        W.passer_own_king_eg * (own_distance < 5 ? own_distance : 5));
            if (!(square_mask[stop] & occupied)) {
                mg += W.passer_free_stop_mg * w;
                if (!(path & occupied)) eg += W.passer_free_path_eg * w;
                if (!(path & enemy_work.attacks[0])) eg += W.passer_safe_path_eg * w;
                else if (!(square_mask[stop] & enemy_work.attacks[0])) eg += W.passer_safe_stop_eg * w;
            }
        }
        // The rule of the square against a lone king and pawns.
        if (!enemy_pieces && !(path & occupied)) {
            const int promotion = colour == WHITE ? (s & 7) + 56 : s & 7;
            const int steps = r == 1 ? 5 : 7 - r;
            const int reach = chebyshev(enemy_king, promotion) - (side == them ? 1 : 0);
            if (reach > steps) eg += W.unstoppable_eg;
        }
    }
}

// Threats by `colour` on the enemy's men.
template <const AssessWeights& W, const PlacementTables& P>
void threat_terms(const Board& board, int colour, const SideWork& own_work, const SideWork& enemy_work, int& mg,
                  int& eg) {
    const uint64_t enemy = board[!colour];
    const uint64_t enemy_pieces = enemy & ~board[PAWN] & ~board[KING];
    const int by_pawn = pop_count(own_work.pawn_attacks & enemy_pieces);
    mg += W.pawn_threat_mg * by_pawn;
    eg += W.pawn_threat_eg * by_pawn;
    const uint64_t majors = enemy & (board[ROOK] | board[QUEEN]);
    const int by_minor = pop_count((own_work.attacks[KNIGHT] | own_work.attacks[BISHOP]) & majors) +
                         pop_count(own_work.attacks[ROOK] & enemy & board[QUEEN]);
    mg += W.minor_threat_mg * by_minor;
    eg += W.minor_threat_eg * by_minor;
    const uint64_t undefended = own_work.attacks[0] & ~enemy_work.attacks[0];
    const int hanging = pop_count(undefended & enemy_pieces);
    const int hanging_pawns = pop_count(undefended & enemy & board[PAWN]);
    mg += W.hanging_mg * hanging + W.hanging_pawn_mg * hanging_pawns;
    eg += W.hanging_eg * hanging + W.hanging_pawn_eg * hanging_pawns;
}

// Neither side can mate: no pawns, rooks or queens, and at most one minor
// or only bishops all on squares of one colour.
bool insufficient_material(const Board& board) {
    if (board[PAWN] | board[ROOK] | board[QUEEN]) return false;
    const uint64_t minors = board[KNIGHT] | board[BISHOP];
    if (pop_count(minors) <= 1) return true;
    if (board[KNIGHT]) return false;
    return !(board[BISHOP] & LIGHT_SQUARES) || !(board[BISHOP] & ~LIGHT_SQUARES);
}

int non_pawn_material(const Board& board, int colour) {
    const uint64_t own = board[colour];
    return SCALE_VALUE[KNIGHT] * pop_count(board[KNIGHT] & own) + SCALE_VALUE[BISHOP] * pop_count(board[BISHOP] & own) +
           SCALE_VALUE[ROOK] * pop_count(board[ROOK] & own) + SCALE_VALUE[QUEEN] * pop_count(board[QUEEN] & own);
}

// How much of the endgame score the side ahead (`strong`) keeps, out of
// FULL_SCALE, where its material is hard or impossible to win with.
int endgame_scale(const Board& board, int strong) {
    const int weak = !strong;
    const uint64_t strong_pawns = board[PAWN] & board[strong];
    const int strong_pieces = non_pawn_material(board, strong);
    const int weak_pieces = non_pawn_material(board, weak);
    if (!strong_pawns) {
        // A lone minor cannot mate; two knights cannot force it.
        if (strong_pieces <= SCALE_VALUE[BISHOP]) return 0;
        if (strong_pieces == 2 * SCALE_VALUE[KNIGHT] && pop_count(board[KNIGHT] & board[strong]) == 2) return 8;
        // Up by no more than a minor without pawns: mostly a draw.
        if (strong_pieces - weak_pieces <= SCALE_VALUE[BISHOP]) return 16;
    }
    // Bishops on squares of opposite colours.
    const uint64_t white_bishops = board[BISHOP] & board[WHITE];
    const uint64_t black_bishops = board[BISHOP] & board[BLACK];
    if (pop_count(white_bishops) == 1 && pop_count(black_bishops) == 1 &&
        !(white_bishops & LIGHT_SQUARES) != !(black_bishops & LIGHT_SQUARES)) {
        if (!(board[KNIGHT] | board[ROOK] | board[QUEEN])) return 56;
        return 104;
    }
    // One pawn against no pawns, the pieces no better than the other side's:
    // often a draw.
    if (pop_count(strong_pawns) == 1 && !(board[PAWN] & board[weak]) && strong_pieces <= weak_pieces &&
        weak_pieces > 0)
        return 80;
    return FULL_SCALE;
}

template <const AssessWeights& W, const PlacementTables& P>
int assess_with(const Board& board, int side, PawnCache& cache) {
    if (insufficient_material(board)) return 0;

    const PawnEntry& pawns = probe_pawns<W, P>(board, cache);
    int mg = pawns.middlegame;
    int eg = pawns.endgame;

    int phase = 0;
    for (int kind = KNIGHT; kind <= QUEEN; ++kind) phase += PHASE_WEIGHT[kind] * pop_count(board[kind]);
    if (phase > FULL_PHASE) phase = FULL_PHASE;

    SideWork work[2] = {};
    work[WHITE].pawn_attacks = pawn_attack_set(board[PAWN] & board[WHITE], WHITE);
    work[BLACK].pawn_attacks = pawn_attack_set(board[PAWN] & board[BLACK], BLACK);

    int side_mg[2] = {0, 0};
    int side_eg[2] = {0, 0};
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        piece_terms<W, P>(board, colour, work[colour], work[!colour], side_mg[colour], side_eg[colour]);
    }
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        king_terms<W, P>(board, colour, work[colour], work[!colour], side_mg[colour], side_eg[colour]);
        passer_terms<W, P>(board, colour, pawns.passed, work[!colour], side, side_mg[colour], side_eg[colour]);
        threat_terms<W, P>(board, colour, work[colour], work[!colour], side_mg[colour], side_eg[colour]);
        if (pop_count(board[BISHOP] & board[colour]) >= 2) {
            side_mg[colour] += W.bishop_pair_mg;
            side_eg[colour] += W.bishop_pair_eg;
        }
    }
    side_mg[side] += W.tempo_mg;
    side_eg[side] += W.tempo_eg;
    mg += side_mg[WHITE] - side_mg[BLACK];
    eg += side_eg[WHITE] - side_eg[BLACK];

    eg = eg * endgame_scale(board, eg > 0 ? WHITE : BLACK) / FULL_SCALE;
    const int score = (mg * phase + eg * (FULL_PHASE - phase)) / FULL_PHASE;
    return side == WHITE ? score : -score;
}

}  // namespace

const AssessWeights ASSESS_WEIGHTS = DEFAULT_WEIGHTS;

void clear_pawn_cache(PawnCache& cache) { std::memset(&cache, 0, sizeof cache); }

int assess(const Board& board, int side, PawnCache& cache) {
    return assess_with<DEFAULT_WEIGHTS, DEFAULT_PLACEMENT>(board, side, cache);
}

void set_tuning_weights(const AssessWeights& weights) {
    tuning_weights = weights;
    tuning_placement = make_placement(weights);
}

int assess_tuning(const Board& board, int side, PawnCache& cache) {
    return assess_with<tuning_weights, tuning_placement>(board, side, cache);
}
