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

// The position a node searches: the board and its squares (moves are made
// and taken back on them in place), the side to move and the move that led
// to it (0 after a null move, or at a root without a last move).
struct Position {
    Board& board;
    Squares& squares;
    int side;
    Move prev;
};

// One search thread's context: its thread record, its history tables and
// the record of every ply of the current path (offset by two, so that the
// two plies before the root read as empty).
struct SearchContext {
    SearchThread* thread;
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
inline const PlyRecord& ply_record(const SearchContext& c, int ply) { return c.stack[ply + 2]; }

SearchContext& search_context(int thread_index);

// Prepares the context of a thread for a search from the game's root (the
// thread itself sets `thread` as it starts).
void begin_context(SearchContext& c, int thread_index);

// The score of the node `ply` plies below the root (searched to `depth`)
// for the side to move, between alpha and beta (fail soft); `check` says
// whether that side is in check.
int node_search(SearchContext& c, const Position& pos, int depth, int ply, int alpha, int beta, bool cut_node,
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
