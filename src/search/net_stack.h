// The evaluation net in the default search: each search thread keeps one
// accumulator per ply of its path. The root's is refreshed from the board;
// the one of a deeper ply is made only when its node is evaluated, from the
// nearest one below it that is up to date, by the moves in between (a null
// move changes nothing). Nothing is refreshed below the root: the net has
// no king buckets.
#pragma once

#include "board/types.h"
#include "eval/nnue/accumulator.h"
#include "search/history.h"

// Whether the default search stands on the net (set by the option UseNNUE);
// its value at start-up is USE_NNUE_DEFAULT. The hand-written evaluation
// (assess) otherwise.
constexpr int USE_NNUE_DEFAULT = 1;
extern int search_uses_net;
// What UseNNUE says: the evaluation of full strength and analysis. The
// levels below full strength stand on the hand-written evaluation, so a new
// net does not move the calibrated levels (only the top).
extern int search_net_option;

// The net's scores are held within this bound, far from every mate and
// tablebase score.
constexpr int NET_SCORE_LIMIT = 10000;

struct NetStack {
    Accumulator acc[MAX_PLY + 1];
    // moves[p] leads from ply p to ply p + 1 (0 for a null move).
    Move moves[MAX_PLY + 1];
    // acc[p] holds the sums of the position at ply p of the present path.
    bool ready[MAX_PLY + 1];
};

// The root's accumulator, from the board at the root.
inline void net_stack_root(NetStack& s, const Board& board) {
    nnue_refresh(s.acc[0], board);
    s.ready[0] = true;
}

// Move m (0: a null move) is made at `ply`: the accumulator of ply + 1 is
// out of date until its node is evaluated.
inline void net_stack_push(NetStack& s, int ply, Move m) {
    s.moves[ply] = m;
    s.ready[ply + 1] = false;
}

// The accumulator of `ply` (whose side to move is `side`), brought up to
// date.
inline const Accumulator& net_stack_sums(NetStack& s, int ply, int side) {
    int base = ply;
    while (base > 0 && !s.ready[base]) --base;
    for (int p = base; p < ply; ++p) {
        // The side to move at p made the move: the other side when ply - p is odd.
        nnue_update(s.acc[p], s.acc[p + 1], s.moves[p], side ^ ((ply - p) & 1));
        s.ready[p + 1] = true;
    }
    return s.acc[ply];
}

// The net's score of the position at `ply` for its side to move, held
// within NET_SCORE_LIMIT.
inline int net_stack_score(NetStack& s, int ply, int side) {
    const int score = nnue_evaluate(net_stack_sums(s, ply, side), side);
    return score > NET_SCORE_LIMIT ? NET_SCORE_LIMIT : score < -NET_SCORE_LIMIT ? -NET_SCORE_LIMIT : score;
}
