// The weights of the default search's hand-written evaluation, all in one
// record of ints, so that the tuner (tools/) can score positions under
// weights of its own. The search always scores with the compiled-in set
// through assess().
#pragma once

#include "eval/assess.h"

// Piece-square tables are laid out as a board is printed, white's view: the
// first row is the eighth rank, so a white man on square s reads entry
// s ^ 56 and a black man entry s. Tables by kind are indexed PAWN..KING.
// Tables by rank count the rank from the pawn's own side (0..7).
struct AssessWeights {
    // Material, by kind.
    int material_mg[8], material_eg[8];
    int pawn_mg[64], pawn_eg[64];
    int knight_mg[64], knight_eg[64];
    int bishop_mg[64], bishop_eg[64];
    int rook_mg[64], rook_eg[64];
    int queen_mg[64], queen_eg[64];
    int king_mg[64], king_eg[64];
    // Mobility by the number of squares reached.
    int knight_mobility_mg[9], knight_mobility_eg[9];
    int bishop_mobility_mg[14], bishop_mobility_eg[14];
    int rook_mobility_mg[15], rook_mobility_eg[15];
    int queen_mobility_mg[28], queen_mobility_eg[28];
    // Pawn structure.
    int passed_mg[8], passed_eg[8];
    int connected_mg[8], connected_eg[8];
    int doubled_mg, doubled_eg;
    int isolated_mg, isolated_eg;
    // An isolated or backward pawn on a file without enemy pawns is a
    // target for the enemy rooks.
    int exposed_weak_mg;
    int backward_mg, backward_eg;
    // Passed pawns with the pieces: the rank's weight, then what each unit
    // of it earns.
    int passer_weight[8];
    int passer_enemy_king_eg, passer_own_king_eg;
    int passer_free_stop_mg, passer_free_path_eg, passer_safe_path_eg, passer_safe_stop_eg;
    int unstoppable_eg;
    // Pieces; the bad bishop counts per own pawn on the squares of the
    // bishop's colour.
    int bishop_pair_mg, bishop_pair_eg;
    int rook_open_mg, rook_open_eg;
    int rook_half_open_mg, rook_half_open_eg;
    int rook_seventh_mg, rook_seventh_eg;
    int knight_outpost_mg, knight_outpost_eg;
    int bishop_outpost_mg, bishop_outpost_eg;
    int minor_behind_pawn_mg;
    int bad_bishop_mg, bad_bishop_eg;
    // Threats: a piece attacked by a pawn, a rook or queen attacked by a
    // minor (a queen by a rook), a man attacked and not defended.
    int pawn_threat_mg, pawn_threat_eg;
    int minor_threat_mg, minor_threat_eg;
    int hanging_mg, hanging_eg;
    int hanging_pawn_mg, hanging_pawn_eg;
    // King safety: danger units per square of the king zone an enemy man
    // attacks, and per kind that can check from an unguarded square; the
    // pawn shield by the distance of the nearest own pawn in front of the
    // king on each of three files (4: none near), the storm by the distance
    // of an enemy pawn.
    int zone_attack_weight[8];
    int safe_check_weight[8];
    int max_king_danger_mg;
    int shield_penalty[5];
    int own_file_open_penalty, file_open_penalty;
    int storm_penalty[5];
    int tempo_mg, tempo_eg;
};

// The compiled-in set, the one assess() uses.
extern const AssessWeights ASSESS_WEIGHTS;

// The tuner's evaluation: the same as assess() but with the weights last
// given to set_tuning_weights (the compiled-in set until then). Not for the
// search: it reads the weights from memory, and setting them is not safe
// while another thread scores.
void set_tuning_weights(const AssessWeights& weights);
int assess_tuning(const Board& board, int side, PawnCache& cache);
