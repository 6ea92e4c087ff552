// The node search of the default search (`Classic` runs the frozen one):
// principal-variation alpha-beta with a staged move order from the history
// tables, pruning and reductions, and a quiescence search with exchange
// pruning. Scores are plain ints; a mate in p plies from the root scores
// MATE_SCORE - p. Its root is in iterate.h.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/assess.h"
#include "search/history.h"
#include "search/net_stack.h"

struct SearchThread;

constexpr int NO_SCORE = -INFINITE_SCORE - 1;

// One search thread's own state beyond SearchThread: its history tables and
// the record of every ply of the current path (offset by two, so that the
// two plies before the root read as empty).
struct SearchContext {
    HistoryTables* history;
    PlyRecord stack[MAX_PLY + 10];
    // Half-moves since the last capture or pawn move, by ply.
    int fifty[MAX_PLY + 10];
    // The oldest ply (absolute) whose position may repeat at this ply: the
    // last irreversible move or null move.
    int repetition_floor[MAX_PLY + 10];
    PawnCache pawns;
    // The net's sums along the path, by ply (used when search_uses_net).
    NetStack net;
};

inline PlyRecord& ply_record(SearchContext& c, int ply) { return c.stack[ply + 2]; }

SearchContext& search_context(int thread_index);

// Prepares the context of a thread for a search from the game's root.
void begin_context(SearchContext& c, int thread_index);

// The score of the node `ply` plies below the root (searched to `depth`)
// for the side to move, between alpha and beta (fail soft); `check` says
// whether that side is in check.
int node_search(SearchThread& t, SearchContext& c, Board& board, Squares& squares, int side, int depth, int ply,
                Move prev, int alpha, int beta, bool cut_node,
                bool check);

// Mate scores in the table are counted from the node, not the root.
inline int score_to_table(int score, int ply) {
    if (score >= MATE_RANGE_START) return score + ply;
    if (score <= -MATE_RANGE_START) return score - ply;
    return score;
}

inline int score_from_table(int score, int ply) {
    if (score >= MATE_RANGE_START) return score - ply;
    if (score <= -MATE_RANGE_START) return score + ply;
    return score;
}
