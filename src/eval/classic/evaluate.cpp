// Static evaluation: material, piece-square tables, the centre table and the
// doubled and blocked pawn terms, from white's point of view.
#include "eval/classic/evaluate.h"

#include "eval/classic/mate.h"

int static_score(const Board& board) { return score_from_placement(board, placement_score(board)); }

int mated_evaluation(Board& board, Squares& squares, int side, int placement) {
    if (no_legal_moves(board, squares, side)) return side == WHITE ? mated_score() : -mated_score();
    return score_from_placement(board, placement);
}

int evaluate(Board& board, Squares& squares, int side, int in_check_flag) {
    if (in_check_flag && no_legal_moves(board, squares, side)) {
        return side == WHITE ? mated_score() : -mated_score();
    }
    return static_score(board);
}
