// Static evaluation: material, piece-square tables, the centre table and the
// doubled and blocked pawn terms, from white's point of view.
#include "eval/evaluate.h"

#include "eval/mate.h"
#include "eval/nnue/accumulator.h"

// Scores the board from white's point of view: evaluate tests for mate only when the check flag is
// set, then takes the net or the classic terms.
int use_net_score = 0;

int net_score(const Board& board, int side) {
    Accumulator acc;
    nnue_refresh(acc, board);
    int score = nnue_evaluate(acc, side);
    // Keeps even an extreme net output just outside the mate range.
    constexpr int LIMIT = MATE_RANGE_START - 1;
    score = score > LIMIT ? LIMIT : score < -LIMIT ? -LIMIT : score;
    // The net scores for the side to move, so 35 with black to move becomes -35.
    return side == WHITE ? score : -score;
}

int static_score(const Board& board) { return score_from_placement(board, placement_score(board)); }

int mated_evaluation(Board& board, Squares& squares, int side, int placement) {
    // Stalemate passes this test too, so call only with side in check.
    if (no_legal_moves(board, squares, side)) return side == WHITE ? mated_score() : -mated_score();
    return search_static_score(board, side, placement);
}

int evaluate(Board& board, Squares& squares, int side, int in_check_flag) {
    if (in_check_flag && no_legal_moves(board, squares, side)) {
        return side == WHITE ? mated_score() : -mated_score();
    }
    if (use_net_score) return net_score(board, side);
    return static_score(board);
}
