// Filling a row of the principal variation table from the transposition
// table, where a table cutoff ends the search's own line.
#include "search/classic/table_line.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "search/tt.h"

void pv_from_table(PvTable& table, int row, Board& board, Squares& squares, int side, Move prev, int moves) {
    if (row < 0 || row >= MAX_PV_MOVES) return;
    if (moves > MAX_PV_MOVES - row) moves = MAX_PV_MOVES - row;
    uint64_t keys_before[MAX_PV_MOVES];
    Move* line = table.moves[row];
    int count = 0;
    while (count < moves) {
        TtEntry entry;
        if (!tt_read(board[KEY_WORD], entry) || (entry.move & MOVE_CORE_MASK) == 0) break;
        Move m = with_castle_rights(board, entry.move);
        if (!move_fits_position(board, squares, m, side, prev)) break;
        const uint64_t key = board[KEY_WORD];
        make_move(board, squares, m, side, 1, prev);
        // Illegal (own king attacked) or back to a position of the line.
        bool rejected = in_check(board, side);
        for (int i = 0; i < count && !rejected; ++i) rejected = keys_before[i] == board[KEY_WORD];
        if (rejected) {
            unmake_move(board, squares, m, side, 1, key);
            break;
        }
        keys_before[count] = key;
        line[count++] = m;
        prev = m;
        side = !side;
    }
    table.length[row] = count;
    for (int i = count - 1; i >= 0; --i) {
        side = !side;
        unmake_move(board, squares, line[i], side, 1, keys_before[i]);
    }
}
