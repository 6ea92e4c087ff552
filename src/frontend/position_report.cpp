// The commands "d" and "eval" of both protocols.
#include "frontend/position_report.h"

#include <cstdio>

#include "board/attacks.h"
#include "eval/assess.h"
#include "eval/nnue/accumulator.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "search/choose_search.h"
#include "search/net_stack.h"

namespace {

// A FEN placement takes at most 71 characters (64 men and 7 slashes), which leaves 57 for the
// other fields and the terminator.
constexpr int FEN_SIZE = 128;

PawnCache report_pawns;

const char* line_start() { return state.uci_mode ? "info string " : "# "; }

// Exactly one king a side, the same count setup_fields demands; both reports stop here with one
// line when it fails.
bool position_exists() {
    return pop_count(game_board[WHITE] & game_board[KING]) == 1 && pop_count(game_board[BLACK] & game_board[KING]) == 1;
}

}  // namespace

void print_position_report() {
    if (!position_exists()) {
        std::printf("%sno position\n", line_start());
        std::fflush(stdout);
        return;
    }
    // Indexed by colour, then piece kind: the two leading blanks fill the indexes below PAWN, and
    // the dot stands at EMPTY.
    static const char LETTERS[2][10] = {"  PNBRQK.", "  pnbrqk."};
    for (int rank = 7; rank >= 0; --rank) {
        // Letters go to even indexes and blanks between them; file 7 puts its letter at 14 and the
        // terminator at 15.
        char row[17];
        for (int file = 0; file < 8; ++file) {
            int s = make_square(file, rank);
            // A value above EMPTY would index past the letters, so it is read as EMPTY.
            uint64_t kind = game_squares[s] <= EMPTY ? game_squares[s] : EMPTY;
            char c = '.';
            // The colour boards decide whether a square is occupied; game_squares only picks the
            // letter.
            if (game_board[WHITE] & square_mask[s]) c = LETTERS[WHITE][kind];
            if (game_board[BLACK] & square_mask[s]) c = LETTERS[BLACK][kind];
            row[2 * file] = c;
            row[2 * file + 1] = file < 7 ? ' ' : 0;
        }
        std::printf("%s%d %s\n", line_start(), rank + 1, row);
    }
    std::printf("%s  a b c d e f g h\n", line_start());
    char fen[FEN_SIZE];
    position_fen(fen, FEN_SIZE);
    std::printf("%sfen %s\n", line_start(), fen);
    std::printf("%sside %s\n", line_start(), state.side_to_move == WHITE ? "white" : "black");
    std::printf("%skey %016llx\n", line_start(), (unsigned long long)game_board[KEY_WORD]);
    std::printf("%svariant %s\n", line_start(), is_chess960(game_board) ? "chess960" : "normal");
    // Piped output may be held in a buffer, so the finished report is pushed out at once.
    std::fflush(stdout);
}

void print_eval_report() {
    if (!position_exists()) {
        std::printf("%sno position\n", line_start());
        std::fflush(stdout);
        return;
    }
    int side = state.side_to_move;
    const ClassicEvalTerms terms = classic_eval_terms(game_board, game_squares, side);
    int placement = terms.placement;
    int white_pawns = terms.white_pawns;
    int black_pawns = terms.black_pawns;
    int total = terms.total;
    std::printf("%seval placement %d (material, piece squares and centre, white minus black)\n", line_start(), placement);
    // Signs are turned for display: a term of -12 prints as 12.
    std::printf("%seval pawns white %d black %d (doubled and blocked, each side's penalty)\n", line_start(),
                -white_pawns, -black_pawns);
    std::printf("%seval total %d (white's point of view)\n", line_start(), total);
    // With a total of 35, Black to move prints -35.
    std::printf("%seval side to move %d\n", line_start(), side == WHITE ? total : -total);
    // The default search's two evaluations, each from the side to move's view.
    const int own = assess(game_board, side, report_pawns);
    Accumulator sums;
    // The sums are built from the game position here, so no accumulator of a search is needed.
    nnue_refresh(sums, game_board);
    int net = nnue_evaluate(sums, side);
    // Held to NET_SCORE_LIMIT either way before printing.
    net = net > NET_SCORE_LIMIT ? NET_SCORE_LIMIT : net < -NET_SCORE_LIMIT ? -NET_SCORE_LIMIT : net;
    std::printf("%seval assess %d (the own evaluation, side to move's view)%s\n", line_start(), own,
                search_net_option ? "" : " used by the search");
    // search_net_option puts the suffix on exactly one of these two lines.
    std::printf("%seval net %d (the evaluation net, side to move's view)%s\n", line_start(), net,
                search_net_option ? " used by the search" : "");
    std::fflush(stdout);
}
