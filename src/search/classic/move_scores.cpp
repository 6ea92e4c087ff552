// The frozen search's scoring pass over the generators' lists.
#include "search/classic/move_scores.h"

#include "board/movegen.h"

namespace {

// The new piece is valued on the target square and the old one on the origin, so a promotion's
// gain includes the change of piece.
inline int placement_gain(Move m, int side) {
    return placement_value(move_new_piece(m), move_to(m), side) - placement_value(move_piece(m), move_from(m), side);
}

// A pawn move whose capture square is not its destination; this relies on every other pawn move
// carrying its destination there.
inline bool is_en_passant(Move m) { return move_piece(m) == PAWN && move_cap_square(m) != move_to(m); }

// The fixed scores of en passant and castling, the capture score of any
// other capture; false for a quiet move.
inline bool fixed_score(Move m, int& score) {
    // Tested before the captured piece, since en passant would otherwise get the ordinary capture
    // score.
    if (is_en_passant(m)) score = EN_PASSANT_SCORE;
    else if (is_castling(m)) score = CASTLE_SCORE;
    else if (move_captured(m) != EMPTY) score = capture_score(move_captured(m), move_new_piece(m));
    else return false;
    return true;
}

// The first match wins: killers of this ply, then the reply stored for prev, then placement gain.
inline Move quiet_score(Move m, int side, Move prev, int ply, const OrderingTables& tables) {
    uint64_t core = m & MOVE_CORE_MASK;
    // The range check also guards the table index, so ply -1 goes straight to the counter move.
    if (ply >= 0 && ply < KEY_HISTORY_SIZE) {
        // Killer words are stored with their order score, so both sides are masked; counter moves
        // are stored already masked.
        if (core == (tables.killer_moves[ply][0] & MOVE_CORE_MASK)) return set_order_score(m, KILLER1_SCORE);
        if (core == (tables.killer_moves[ply][1] & MOVE_CORE_MASK)) return set_order_score(m, KILLER2_SCORE);
    }
    if (core == tables.counter_moves[move_from(prev)][move_to(prev)]) return set_order_score(m, COUNTER_MOVE_SCORE);
    return set_order_score(m, placement_gain(m, side));
}

}  // namespace

void order_root_moves(Move* list, int n, int side) {
    for (int i = 0; i < n; ++i) {
        int score;
        if (!fixed_score(list[i], score)) score = placement_gain(list[i], side);
        list[i] = set_order_score(list[i], score);
    }
    sort_moves(list, n);
}

int classic_legal_moves(Board& board, Squares& squares, Move* list, int side, Move prev) {
    const int n = gen_legal_moves(board, squares, list, side, prev);
    order_root_moves(list, n, side);
    return n;
}

int gen_captures_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev) {
    const int n = gen_captures(board, squares, list, side, prev);
    for (int i = 0; i < n; ++i) {
        // fixed_score leaves score unwritten when it returns false, so 0 stands for such a move.
        int score = 0;
        fixed_score(list[i], score);
        list[i] = set_order_score(list[i], score);
    }
    return n;
}

int gen_quiet_moves_unsorted(Board& board, Squares& squares, Move* list, int side, Move prev, int ply,
                             const OrderingTables& tables) {
    const int n = gen_quiet_moves(board, squares, list, side, prev);
    for (int i = 0; i < n; ++i) {
        int score;
        // Fixed scores come first: castling keeps 10000 even when it is also a killer, which would
        // give 32000.
        list[i] = fixed_score(list[i], score) ? set_order_score(list[i], score)
                                              : quiet_score(list[i], side, prev, ply, tables);
    }
    return n;
}

// Scores as order_root_moves does but leaves the list unsorted.
void score_quiet_moves_by_placement(Move* list, int n, int side) {
    for (int i = 0; i < n; ++i) {
        int score;
        if (!fixed_score(list[i], score)) score = placement_gain(list[i], side);
        list[i] = set_order_score(list[i], score);
    }
}
