#include "frontend/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/wdl_model.h"
#include "frontend/bench.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/input_poll.h"
#include "frontend/move_legality.h"
#include "frontend/options.h"
#include "frontend/play.h"
#include "frontend/position_report.h"
#include "frontend/position_text.h"
#include "frontend/search_output.h"
#include "frontend/test_commands.h"
#include "frontend/words.h"
#include "search/choose_search.h"
#include "search/net_stack.h"
#include "search/root.h"
#include "search/search_threads.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

constexpr int TOKEN_SIZE = 64;
// The clock of the shortest search (minimal_search): depth 1 takes far less,
// except in capture trees with many queens, which it must not let run on.
constexpr long long MINIMAL_SEARCH_MS = 100;
constexpr double INFINITE_SECONDS = 1.0e9;
constexpr int PV_TEXT_SIZE = 8 * MAX_PV_MOVES;
// Milliseconds between two progress lines, and before the first.
constexpr long long PROGRESS_INTERVAL_MS = 1000;

// The search in progress: a "go ponder" one until "ponderhit", whose clock
// budget (in seconds from the start of the search, negative for none) then
// applies; whether it has ended by itself and waits for "stop" or
// "ponderhit".
struct UciSearch {
    int pondering = 0;
    double budget_seconds = -1;
    int finished = 0;
};
UciSearch uci_search;

char uci_line[INPUT_LINE_SIZE];

// Copies the next blank-delimited word of *text into token (cut to
// TOKEN_SIZE - 1 characters) and moves *text past it. False when only
// blanks are left.
bool next_token(const char*& text, char* token) {
    while (is_blank(*text)) ++text;
    if (*text == 0) return false;
    int length = 0;
    while (*text != 0 && !is_blank(*text)) {
        if (length < TOKEN_SIZE - 1) token[length++] = *text;
        ++text;
    }
    token[length] = 0;
    return true;
}

// Numbers of "go" and "setoption", held to a range where no sum or product
// of them can overflow.
long long token_number(const char* token) {
    constexpr long long LIMIT = 1000000000000LL;
    long long number = std::strtoll(token, nullptr, 10);
    return number > LIMIT ? LIMIT : number < -LIMIT ? -LIMIT : number;
}

void send_identity() {
    std::printf("id name Orvel 0203 LX\n");
    std::printf("id author the Orvel developers\n");
    print_uci_options();
    std::printf("uciok\n");
    std::fflush(stdout);
}

// Position handling.

// Keeps only the castling rights whose king and rook stand on their
// starting squares, so that no castling move is made with men that are not
// there.
void drop_impossible_castling() {
    struct Right {
        uint64_t flag;
        int colour;
        int king_square;
        int rook_square;
    };
    constexpr Right RIGHTS[4] = {{CASTLE_WHITE_SHORT, WHITE, 4, 7},
                                 {CASTLE_WHITE_LONG, WHITE, 4, 0},
                                 {CASTLE_BLACK_SHORT, BLACK, 60, 63},
                                 {CASTLE_BLACK_LONG, BLACK, 60, 56}};
    for (const Right& right : RIGHTS) {
        uint64_t own = game_board[right.colour];
        bool king_home = (own & game_board[KING] & square_mask[right.king_square]) != 0;
        bool rook_home = (own & game_board[ROOK] & square_mask[right.rook_square]) != 0;
        if (!king_home || !rook_home) game_board[CASTLE_WORD] &= ~right.flag;
    }
}

// A new game record from the FEN in the first `length` characters of fen;
// false, with the game position unchanged, when it is no legal position
// (the same test as "setboard").
bool set_up_fen(const char* fen, int length) {
    if (!setup_position_fields(fen, length)) return false;
    // A Chess960 set-up keeps only rights whose rook it found.
    if (!is_chess960(game_board)) drop_impossible_castling();
    state.game_ply = 0;
    game_board[KEY_WORD] = compute_key(game_board, state.side_to_move, state.last_move);
    record_key(0, game_board[KEY_WORD]);
    return true;
}

void set_up_start_position() {
    const char* fen = START_POSITION + std::strlen("setboard ");
    set_up_fen(fen, int(std::strlen(fen)));
}

// Plays one move of the game record; false when the text is no legal move.
bool play_game_move(const char* text) {
    int side = state.side_to_move;
    Move m = legal_move_from_text(text, side);
    if (m == 0) return false;
    apply_game_move(m);
    return true;
}

// "position startpos|fen <FEN> [moves m1 m2 ...]".
void handle_position(const char* args) {
    char token[TOKEN_SIZE];
    if (!next_token(args, token)) return;
    if (same_word(token, "startpos")) {
        set_up_start_position();
        if (!next_token(args, token)) return;
    } else if (same_word(token, "fen")) {
        // The FEN runs up to the word "moves" or the end of the line.
        const char* fen = args;
        const char* end = args;
        bool has_token = false;
        while ((has_token = next_token(args, token)) && !same_word(token, "moves")) end = args;
        int length = int(end - fen);
        if (!set_up_fen(fen, length)) {
            while (length > 0 && is_blank(*fen)) {
                ++fen;
                --length;
            }
            std::printf("info string illegal position: %.*s\n", length, fen);
            std::fflush(stdout);
            return;
        }
        if (!has_token) return;
    } else {
        std::printf("info string unknown position type: %s\n", token);
        std::fflush(stdout);
        return;
    }
    if (!same_word(token, "moves")) return;
    while (next_token(args, token)) {
        if (!play_game_move(token)) {
            std::printf("info string illegal move: %s\n", token);
            std::fflush(stdout);
            return;
        }
    }
}

// Searching.

struct GoRequest {
    int clock_given[2] = {0, 0};
    long long time_left[2] = {0, 0};
    long long increment[2] = {0, 0};
    long long moves_to_go = 0;
    long long depth = 0;
    long long nodes = 0;
    long long move_time = 0;
    long long mate = 0;
    // A "depth", "nodes", "movetime" or "mate" of 0 or less was given.
    bool zero_limit = false;
    int infinite = 0;
    int ponder = 0;
    // "searchmoves": the legal ones among them.
    int search_move_count = 0;
    Move search_moves[MAX_MOVES];
};

bool is_go_keyword(const char* token) {
    static const char* const KEYWORDS[] = {"wtime", "btime",    "winc",     "binc",   "movestogo", "depth",
                                           "nodes", "movetime", "infinite", "ponder", "mate",      "searchmoves"};
    for (const char* keyword : KEYWORDS) {
        if (same_word(token, keyword)) return true;
    }
    return false;
}

GoRequest read_go_request(const char* args) {
    GoRequest request;
    char token[TOKEN_SIZE];
    char value[TOKEN_SIZE];
    bool limited = false;
    bool have_token = next_token(args, token);
    while (have_token) {
        if (same_word(token, "infinite")) {
            request.infinite = 1;
            have_token = next_token(args, token);
            continue;
        }
        if (same_word(token, "ponder")) {
            request.ponder = 1;
            have_token = next_token(args, token);
            continue;
        }
        if (same_word(token, "searchmoves")) {
            // The moves to restrict the search to; illegal ones are left out.
            while ((have_token = next_token(args, token)) && !is_go_keyword(token)) {
                Move m = legal_move_from_text(token, state.side_to_move);
                if (m != 0 && request.search_move_count < MAX_MOVES) request.search_moves[request.search_move_count++] = m;
            }
            continue;
        }
        if (!is_go_keyword(token)) {
            // Unknown words are passed over.
            while ((have_token = next_token(args, token)) && !is_go_keyword(token)) {
            }
            continue;
        }
        if (!next_token(args, value)) break;
        long long number = token_number(value);
        for (int side : {WHITE, BLACK}) {
            if (same_word(token, side == WHITE ? "wtime" : "btime")) {
                request.clock_given[side] = 1;
                request.time_left[side] = number;
            }
        }
        if (same_word(token, "winc")) request.increment[WHITE] = number;
        if (same_word(token, "binc")) request.increment[BLACK] = number;
        if (same_word(token, "movestogo")) request.moves_to_go = number;
        if (same_word(token, "depth")) request.depth = number;
        if (same_word(token, "nodes")) request.nodes = number;
        if (same_word(token, "movetime")) request.move_time = number;
        if (same_word(token, "mate")) request.mate = number;
        for (const char* limit : {"depth", "nodes", "movetime", "mate"}) {
            if (same_word(token, limit) && number <= 0) request.zero_limit = true;
        }
        limited = true;
        have_token = next_token(args, token);
    }
    // A bare "go" searches until "stop", like "go infinite".
    if (!limited) request.infinite = 1;
    return request;
}

// Milliseconds the search may use; negative for no time limit.
long long time_budget_ms(const GoRequest& request, int side) {
    return uci_budget_ms(request.clock_given[side] != 0, request.time_left[side], request.increment[side],
                         request.moves_to_go, request.move_time);
}

// Whether a search that is neither infinite nor a ponder search gets the
// shortest search (the book, else one iteration of depth 1 within
// MINIMAL_SEARCH_MS, answered at once): when a depth, node, movetime or mate limit is 0 or less, or when
// no limit bounds the side to move (the other side's clock, increments or
// moves to go alone).
bool minimal_search(const GoRequest& request, int side) {
    if (request.infinite || request.ponder) return false;
    bool bounded = request.clock_given[side] || request.depth > 0 || request.nodes > 0 || request.move_time > 0 ||
                   request.mate > 0;
    return request.zero_limit || !bounded;
}

void handle_go(const char* args) {
    const char* rest = args;
    char first[TOKEN_SIZE];
    if (next_token(rest, first) && same_word(first, "perft")) {
        char depth[TOKEN_SIZE];
        run_divided_perft(next_token(rest, depth) ? int(token_number(depth) > 64 ? 64 : token_number(depth)) : 1);
        return;
    }
    GoRequest request = read_go_request(args);
    int side = state.side_to_move;
    const bool minimal = minimal_search(request, side);
    long long budget = request.infinite ? -1 : minimal ? MINIMAL_SEARCH_MS : time_budget_ms(request, side);
    uci_search = {request.ponder, budget < 0 ? -1.0 : double(budget) / 1000.0, 0};
    // A ponder search runs without a clock until "ponderhit".
    state.time_per_move = budget < 0 || request.ponder ? INFINITE_SECONDS : double(budget) / 1000.0;
    // A budget from the side's clock may be stretched or cut by the default
    // search within the clock (search/time_manager.h).
    const bool from_clock = !request.infinite && request.clock_given[side] && request.move_time <= 0 && budget > 0;
    state.clock_budget = from_clock ? double(budget) / 1000.0 : 0;
    state.clock_left =
        from_clock ? double(request.time_left[side] > 0 ? request.time_left[side] : 0) / 1000.0 - state.move_overhead_ms / 1000.0
                   : 0;
    int depth = DEFAULT_MAX_DEPTH;
    if (!request.infinite && request.depth > 0 && request.depth < DEFAULT_MAX_DEPTH) depth = int(request.depth);
    if (minimal) depth = 1;
    uint64_t node_limit = 0;
    if (!request.infinite && !minimal && request.nodes > 0) node_limit = uint64_t(request.nodes);
    // A mate search ends once it has proved a mate in at most that many moves.
    const int mate_moves = !request.infinite && !minimal && request.mate > 0
                               ? int(request.mate < DEFAULT_MAX_DEPTH ? request.mate : DEFAULT_MAX_DEPTH)
                               : 0;
    // A strength level plays the game (pondering too); analysis is at full strength.
    const int level = !request.infinite ? playing_level() : 0;

    // Analysis, pondering and a mate search want a search, never a book move.
    search_limits.use_book = state.own_book && !request.infinite && !request.ponder && mate_moves == 0;
    search_limits.node_limit = node_limit;
    search_limits.mate_moves = mate_moves;
    search_limits.listening = 1;
    search_limits.line_count = state.multi_pv;
    search_limits.search_move_count = request.search_move_count;
    for (int i = 0; i < request.search_move_count; ++i) search_limits.search_moves[i] = request.search_moves[i];
    record_key(state.game_ply, game_board[KEY_WORD]);
    // A "ponderhit" or "stop" read before root_search starts is measured
    // against this search, not the last one.
    start_search_record();
    begin_listening(uci_line_during_search, true, true, request.infinite || request.ponder);
    begin_search_output(SEARCH_OUTPUT_UCI);
    choose_search_evaluation(level_on_hand_evaluation(level));
    Move best = level ? search_move_at_level(game_board, game_squares, side, depth, state.last_move, level)
                      : search_move(game_board, game_squares, side, depth, state.last_move);
    end_search_output();
    // No answer before "stop" (or "ponderhit") to a search that may not end by itself.
    if ((request.infinite || uci_search.pondering) && !stop_was_requested()) {
        uci_search.finished = 1;
        listen_until_stopped();
    }
    end_listening();
    search_limits.listening = 0;
    search_limits.use_book = 1;
    search_limits.line_count = 1;
    search_limits.search_move_count = 0;
    search_limits.node_limit = 0;
    search_limits.mate_moves = 0;
    uci_search = {};

    if (best == 0) {
        // Checkmate and stalemate are certain: a loss or a draw.
        const bool mated = in_check(game_board, side);
        std::printf("info depth 0 score %s%s\n", mated ? "mate 0" : "cp 0",
                    !state.show_wdl ? "" : mated ? " wdl 0 0 1000" : " wdl 0 1000 0");
        std::printf("bestmove 0000\n");
    } else {
        char text[8];
        move_text(best, text);
        if (Move next = expected_reply_after(best)) {
            char reply[8];
            move_text(next, reply);
            std::printf("bestmove %s ponder %s\n", text, reply);
        } else {
            std::printf("bestmove %s\n", text);
        }
    }
    std::fflush(stdout);
}

// Options.

// One command line; returns 1 on "quit".
int handle_uci_line(const char* line) {
    char word[TOKEN_SIZE];
    const char* args = line;
    if (!next_token(args, word)) return 0;
    if (same_word(word, "quit")) return 1;
    if (same_word(word, "uci")) {
        send_identity();
    } else if (same_word(word, "isready")) {
        std::printf("readyok\n");
        std::fflush(stdout);
    } else if (same_word(word, "ucinewgame")) {
        clear_search_memory();
        begin_level_game();
    } else if (same_word(word, "d")) {
        print_position_report();
    } else if (same_word(word, "eval")) {
        print_eval_report();
    } else if (same_word(word, "position")) {
        handle_position(args);
    } else if (same_word(word, "go")) {
        handle_go(args);
    } else if (same_word(word, "setoption")) {
        handle_uci_setoption(args);
    } else if (same_word(word, "bench")) {
        run_bench();
    } else if (same_word(word, "stop") || same_word(word, "ponderhit") || same_word(word, "debug") ||
               same_word(word, "register")) {
        // Nothing runs that they could change.
    } else {
        std::printf("info string unknown command: %s\n", word);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

namespace {

// "cp S", or "mate N" for a score in the mate range (mate_in_moves).
void score_text(int score, int depth, int plies, bool mates, char* out, size_t size) {
    if (int moves = mate_in_moves(score, depth, plies, mates)) {
        std::snprintf(out, size, "mate %d", moves);
    } else {
        std::snprintf(out, size, "cp %d", score);
    }
}

// " wdl W D L" after the score of a line starting with m when UCI_ShowWDL
// is on, else nothing: a draw the tables or the rules prove is certain.
void wdl_text(int score, Move m, char* out, size_t size) {
    out[0] = 0;
    if (!state.show_wdl) return;
    WdlShares shares = score == 0 && m && tablebase_proves_draw(m) ? WdlShares{0, 1000, 0} : wdl_from_score(score);
    std::snprintf(out, size, " wdl %d %d %d", shares.win, shares.draw, shares.loss);
}

// " tbhits N" once endgame tables are loaded, else nothing.
void tablebase_hits_text(char* out, size_t size) {
    out[0] = 0;
    if (tablebase_probe_pieces == 0) return;
    std::snprintf(out, size, " tbhits %llu", (unsigned long long)tablebase_hits.load(std::memory_order_relaxed));
}

}  // namespace

void report_uci_iteration(int depth, int score, uint64_t nodes, Move best, bool completed) {
    long long elapsed = int32_t(uint32_t(millisecond_clock()) - uint32_t(state.search_start_ticks));
    if (elapsed < 0) elapsed = 0;
    unsigned long long nps = elapsed > 0 ? (unsigned long long)(nodes) * 1000ULL / (unsigned long long)(elapsed) : 0;
    char pv[PV_TEXT_SIZE];
    char score_field[32];
    char wdl[40];
    char tbhits[32];
    tablebase_hits_text(tbhits, sizeof tbhits);
    if (!completed || root_line_count == 0) {
        // A root move that fails high: its move and the bound it beat.
        move_text(best, pv);
        score_text(score, depth, 1, false, score_field, sizeof score_field);
        wdl_text(score, 0, wdl, sizeof wdl);
        std::fprintf(protocol_output(), "info depth %d score %s%s%s nodes %llu nps %llu%s time %lld%s%s\n", depth,
                     score_field, completed ? "" : " lowerbound", wdl, (unsigned long long)nodes, nps, tbhits, elapsed,
                     pv[0] ? " pv " : "", pv);
        std::fflush(protocol_output());
        return;
    }
    // With MultiPV above 1 every line shown carries its rank.
    const int shown = lines_shown();
    for (int k = 0; k < shown; ++k) {
        const RootLine& line = root_lines[k];
        line_text(line, pv, sizeof pv);
        const int line_score = k == 0 ? score : line.score;
        score_text(line_score, depth, line.pv_length, line.ends_in_mate, score_field, sizeof score_field);
        wdl_text(line_score, line.move, wdl, sizeof wdl);
        char rank[24] = "";
        if (state.multi_pv > 1) std::snprintf(rank, sizeof rank, " multipv %d", k + 1);
        std::fprintf(protocol_output(), "info depth %d%s score %s%s nodes %llu nps %llu%s time %lld%s%s\n", depth,
                     rank, score_field, wdl, (unsigned long long)nodes, nps, tbhits, elapsed, pv[0] ? " pv " : "", pv);
    }
    std::fflush(protocol_output());
}

void report_uci_progress(bool starting) {
    static long long next_report_ms = 0;
    long long elapsed = int32_t(uint32_t(millisecond_clock()) - uint32_t(state.search_start_ticks));
    if (starting) {
        next_report_ms = PROGRESS_INTERVAL_MS;
        return;
    }
    if (elapsed < next_report_ms || root_progress.move == 0) return;
    next_report_ms = elapsed + PROGRESS_INTERVAL_MS;
    const unsigned long long nodes = (unsigned long long)(state.node_count) + helper_node_count();
    const unsigned long long nps = elapsed > 0 ? nodes * 1000ULL / (unsigned long long)(elapsed) : 0;
    char move[8];
    move_text(root_progress.move, move);
    char tbhits[32];
    tablebase_hits_text(tbhits, sizeof tbhits);
    std::fprintf(protocol_output(), "info depth %d currmove %s currmovenumber %d nodes %llu nps %llu hashfull %d%s time %lld\n",
                 root_progress.depth, move, root_progress.move_number, nodes, nps, tt_permille_used(), tbhits, elapsed);
    std::fflush(protocol_output());
}

int uci_line_during_search(char* line) {
    char word[TOKEN_SIZE];
    const char* args = line;
    if (!next_token(args, word)) return LINE_HANDLED;
    char extra[TOKEN_SIZE];
    bool alone = !next_token(args, extra);
    if (alone && same_word(word, "stop")) {
        request_stop();
        return LINE_HANDLED;
    }
    if (alone && same_word(word, "quit")) {
        // Stays, so that the loop ends after the best move.
        request_stop();
        return LINE_WAITS;
    }
    if (alone && same_word(word, "isready")) {
        std::fputs("readyok\n", protocol_output());
        std::fflush(protocol_output());
        return LINE_HANDLED;
    }
    if (alone && same_word(word, "ponderhit")) {
        if (uci_search.pondering) {
            uci_search.pondering = 0;
            // The time spent pondering counts toward the move's budget, as
            // after a ponder hit in CECP: the budget (from the clock fields
            // of "go ponder", which hold from the hit on) is measured from
            // the start of the search, so that a long ponder on the right
            // move is answered at once. What is left of it never exceeds
            // the budget itself.
            if (uci_search.budget_seconds >= 0) state.time_per_move = uci_search.budget_seconds;
            if (uci_search.finished) request_stop();
        }
        return LINE_HANDLED;
    }
    return LINE_WAITS;
}

int uci_loop() {
    // The console prompt printed before the "uci" line must not run into
    // the first reply line.
    if (!state.xboard_mode) std::printf("\n");
    state.uci_mode = 1;
    state.xboard_mode = 1;
    set_up_start_position();
    send_identity();
    bool cut = false;
    while (read_input_line(uci_line, cut)) {
        // A line longer than any whole game is dropped.
        if (cut) continue;
        if (handle_uci_line(uci_line)) break;
    }
    return 1;
}
