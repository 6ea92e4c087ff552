// Move-path counts: walks the tree of legal moves to a fixed length.
#include "board/perft.h"

#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/engine_state.h"

int perft(Board& board, Squares& squares, int side, int ply, Move prev) {
    if (ply >= state.max_depth) {
        ++state.node_count;
        return 0;
    }
    Move list[MAX_MOVES];
    int n = gen_legal_moves(board, squares, list, side, prev);
    for (int i = 0; i < n; ++i) {
        make_move(board, squares, list[i], side, 0, prev);
        perft(board, squares, !side, ply + 1, list[i]);
        unmake_move(board, squares, list[i], side, 0, 0);
    }
    return 0;
}

uint64_t perft_count(Board& board, Squares& squares, int side, int depth, Move prev) {
    if (depth <= 0) return 1;
    Move list[MAX_MOVES];
    int n = gen_legal_moves(board, squares, list, side, prev);
    if (depth == 1) return uint64_t(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        make_move(board, squares, list[i], side, 0, prev);
        total += perft_count(board, squares, !side, depth - 1, list[i]);
        unmake_move(board, squares, list[i], side, 0, 0);
    }
    return total;
}
