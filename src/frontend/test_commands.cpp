// The built-in test commands: "perft", the six-position suite "test", the
// key test "hash" and the net check "nnue".
#include "frontend/test_commands.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "eval/nnue/accumulator.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/position_text.h"
#include "search/choose_search.h"
#include "search/root.h"
#include "search/tt.h"

namespace {

// The announcement is only printed, while from and to decide whether the answer counts as found.
// Squares are file + 8 * rank, so 43 = 3 + 8 * 5 is d6 and 3 is d1.
struct SuitePosition {
    const char* setboard_line;
    const char* announcement;
    int from;
    int to;
};

// Squares: a1 = 0 ... h8 = 63.
constexpr SuitePosition SUITE[6] = {
    {"setboard 1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b ---- - 0 1", "searched: d6d1\n", 43, 3},
    {"setboard 3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w ---- - 0 1", "searched: d5\n", 27, 35},
    {"setboard 2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b ---- - 0 1", "searched: f6f5\n", 45, 37},
    {"setboard rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1", "searched: e5e6\n", 36, 44},
    {"setboard r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w ---- - 0 1", "searched: c3d5\n", 18, 35},
    {"setboard 2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w ---- - 0 1", "searched: g5g6\n", 38, 46},
};

// The order matters, because each move is played on the position the ones before it left. f7f5
// lands beside the pawn on e5, which gives an en passant chance, e1e2 and e8f7 end each side's
// castling rights, and e8f7 needs the square that f7f5 emptied.
constexpr const char* HASH_TEST_MOVES[6] = {
    "usermove e2e4", "usermove d7d5", "usermove e4e5", "usermove f7f5", "usermove e1e2", "usermove e8f7",
};

// In seconds, the unit of state.time_per_move: more than eleven days, so the depth ends a search
// first.
constexpr double NO_TIME_LIMIT = 1000000.0;

}  // namespace

void run_perft_command() {
    // The test commands are standard chess, whatever game went before.
    state.chess960 = 0;
    // The total printed at the end is read from this counter and not from a result of perft, so it
    // has to start at zero.
    state.node_count = 0;
    state.time_per_move = NO_TIME_LIMIT;
    std::printf("Doing Perft depth 6:\n");
    setup_position(START_POSITION);
    reset_search_memory();
    // The depth reaches perft through state, since the call below passes nothing but zeros after
    // the side to move.
    state.max_depth = 6;
    state.last_move = 0;
    state.game_ply = 0;
    state.force_mode = 0;
    perft(game_board, game_squares, state.side_to_move, 0, 0);
    std::printf("Nodecount:%lu \n", static_cast<unsigned long>(state.node_count));
    std::fflush(stdout);
}

void run_divided_perft(int depth) {
    uint64_t total = 0;
    // Without exactly one king a side no move is generated and the total stays 0.
    bool position = pop_count(game_board[WHITE] & game_board[KING]) == 1 && pop_count(game_board[BLACK] & game_board[KING]) == 1;
    if (position && depth >= 1) {
        // Counted on a copy that castles by the rules of chess.
        Board board = game_board;
        Squares squares = game_squares;
        // Only the copy is switched, so game_board still tells below whether the game itself is
        // Chess960 and how castling is to be written.
        as_chess960(board);
        Move list[MAX_MOVES];
        int side = state.side_to_move;
        int n = full_rules_moves(board, squares, side, state.last_move, list);
        for (int i = 0; i < n; ++i) {
            make_move(board, squares, list[i], side, 0, state.last_move);
            // The count is of the replies below this root move, so the other side is to move and
            // list[i] is the previous move. From the initial position at depth 2, each of the 20
            // root moves prints 20 and the total is 400.
            uint64_t count = full_rules_perft(board, squares, !side, depth - 1, list[i]);
            unmake_move(board, squares, list[i], side, 0, 0);
            char text[8];
            move_text(list[i], text);
            // Standard chess writes castling as the king's two-file move.
            if (is_castling_960(list[i]) && !is_chess960(game_board)) {
                // move_text gives the king taking its rook, such as e1h1. Only the target is
                // overwritten: g1 is 6, file 6 and rank 0, which makes it e1g1. This relies on the
                // UCI form of the text, as O-O has no squares to replace.
                int to = move_to(list[i]);
                text[2] = char('a' + square_file(to));
                text[3] = char('1' + square_rank(to));
            }
            std::printf("%s: %llu\n", text, (unsigned long long)count);
            total += count;
        }
    } else if (position) {
        // At depth 0 or below the position itself is the one path, so no move lines are printed
        // and the total is 1.
        total = 1;
    }
    std::printf("\nNodes searched: %llu\n\n", (unsigned long long)total);
    std::fflush(stdout);
}

// The default search reaches much deeper in the nodes the frozen one
// (option Classic) spends on depth 9.
constexpr int SUITE_DEPTH = 18;
constexpr int CLASSIC_SUITE_DEPTH = 9;

// Runs the positions one after another, each from reset search memory, and adds up time, nodes and
// hits. The depth is the only limit that depends on state.classic.
void run_test_suite() {
    state.chess960 = 0;
    state.max_depth = state.classic ? CLASSIC_SUITE_DEPTH : SUITE_DEPTH;
    state.time_per_move = NO_TIME_LIMIT;
    int found_total = 0;
    double seconds_total = 0;
    uint32_t nodes_total = 0;
    for (int i = 0; i < 6; i++) {
        const SuitePosition& position = SUITE[i];
        std::printf("Doing BK Test %02i:\n", i + 1);
        reset_search_memory();
        setup_position(position.setboard_line);
        int piece = int(game_squares[position.from]);
        // Built after the set-up, because the piece is read from the board. All six solutions are
        // quiet moves, so the piece is the same before and after and nothing is captured; a
        // capture or promotion in SUITE would need other fields here.
        Move expected = pack_move(position.from, position.to, position.to, piece, piece, EMPTY, 0);
        state.game_ply = 0;
        state.last_move = 0;
        Move found = search_move(game_board, game_squares, state.side_to_move, state.max_depth, 0);
        std::printf("%s", position.announcement);
        std::printf("found:");
        print_move(found);
        std::printf("time: %f \n", state.elapsed_time);
        seconds_total += state.elapsed_time;
        // Unsigned addition wraps modulo 2^32, and the total is printed as signed: a sum of
        // 3000000000 shows as -1294967296.
        nodes_total += uint32_t(state.node_count);
        if ((found & MOVE_CORE_MASK) == (expected & MOVE_CORE_MASK)) found_total += 1;
    }
    std::printf("\n\n");
    std::printf("total found: %i \n", found_total);
    std::printf("total seconds: %i \n", int(to_whole_number(seconds_total)));
    // The node total is a 32-bit counter: both builds print its 32-bit value.
    std::printf("total nodes: %li \n", static_cast<long>(static_cast<int32_t>(nodes_total)));
    std::printf("\n\n");
    std::fflush(stdout);
}

void run_hash_test() {
    state.chess960 = 0;
    // Cleared before the set-up, which stores its key at the current game_ply.
    state.game_ply = 0;
    state.side_to_move = WHITE;
    setup_position(START_POSITION);
    // One past h8 = 63, so it names no square of the board.
    state.setboard_en_passant = 64;
    record_key(0, game_board[KEY_WORD]);
    state.last_move = 0;
    // The game now starts from the initial position ("undo" replays it).
    note_game_start(START_POSITION);
    for (const char* literal : HASH_TEST_MOVES) {
        char text[LINE_SIZE] = {};
        // Strips the command word. The width of 255 plus the terminating zero needs LINE_SIZE to
        // be at least 256.
        std::sscanf(literal, "usermove %255s", text);
        Move m = move_from_text(text, state.side_to_move);
        // No legality test stands between the text and the board, so the literals must be legal in
        // sequence. state.last_move must still be the opponent's move here; it is replaced only
        // after the key is recorded.
        make_move(game_board, game_squares, m, state.side_to_move, 1, state.last_move);
        state.side_to_move = !state.side_to_move;
        state.game_ply += 1;
        print_board();
        record_key(state.game_ply, game_board[KEY_WORD]);
        state.last_move = m;
        note_game_move(m);
    }
    // Index 0 holds the initial position and each move adds one, so six moves print seven keys,
    // cut to their low 32 bits.
    for (int i = 0; i <= state.game_ply; i++)
        std::printf("# hash %lx \n", static_cast<unsigned long>(state.key_history[i] & 0xffffffffULL));
    std::fflush(stdout);
}

namespace {

// One line of "nnue": "nnue PLY MOVE" and, for each path, the score of the
// updated accumulator and of a refreshed one, side to move's view.
void print_net_line(int ply, const char* move, const Accumulator* updated, int side) {
    // The refreshed sums come from game_board, so the caller must have brought the board and the
    // updated accumulators to the same position.
    std::printf("nnue %d %s", ply, move);
    const int chosen = nnue_simd_path;
    for (int path = 0; path < NNUE_PATH_COUNT; ++path) {
        if (!nnue_path_available(path)) continue;
        nnue_simd_path = path;
        Accumulator fresh;
        nnue_refresh(fresh, game_board);
        // Compares the whole accumulators, so a difference shows even when both happen to give the
        // same score.
        bool same = std::memcmp(&fresh, &updated[path], sizeof fresh) == 0;
        std::printf(" %s %d %d%s", nnue_path_name(path), nnue_evaluate(updated[path], side),
                    nnue_evaluate(fresh, side), same ? "" : " sums-differ");
    }
    // The loop borrowed the global path setting, and later evaluations must run on the one chosen
    // before.
    nnue_simd_path = chosen;
    std::printf("\n");
}

}  // namespace

void run_net_check(const char* command) {
    constexpr int MAX_CHECK_MOVES = 256;
    // side and prev are local below, so these two copies are enough to put the game position back
    // at the end.
    const Board saved_board = game_board;
    const Squares saved_squares = game_squares;
    static Accumulator updated[NNUE_PATH_COUNT];
    static Move played[MAX_CHECK_MOVES];
    static uint64_t keys[MAX_CHECK_MOVES];
    const int chosen = nnue_simd_path;
    for (int path = 0; path < NNUE_PATH_COUNT; ++path) {
        nnue_simd_path = path;
        if (nnue_path_available(path)) nnue_refresh(updated[path], game_board);
    }
    nnue_simd_path = chosen;
    int side = state.side_to_move;
    Move prev = state.last_move;
    print_net_line(0, "start", updated, side);

    // Skips the four letters of the command word, which must stand at the very start of command.
    const char* p = command + 4;
    int count = 0;
    char text[16];
    while (count < MAX_CHECK_MOVES) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        int length = 0;
        while (p[length] && p[length] != ' ' && p[length] != '\t' && p[length] != '\n' && p[length] != '\r')
            ++length;
        if (length == 0) break;
        // A longer word is cut to 15 characters, but p still moves past all of it, so its tail is
        // not read as another move.
        std::snprintf(text, sizeof text, "%.*s", length < 15 ? length : 15, p);
        p += length;
        // The legal move of these squares (and promotion letter).
        Move list[MAX_MOVES];
        // A word that names no squares leaves n at 0, so no move can match and it is reported as
        // illegal.
        int n = move_text_names_squares(text) ? gen_legal_moves(game_board, game_squares, list, side, prev) : 0;
        const int from = (text[0] - 'a') + 8 * (text[1] - '1');
        const int to = (text[2] - 'a') + 8 * (text[3] - '1');
        const char* letters = "nbrq";
        const char* letter = text[4] ? std::strchr(letters, text[4]) : nullptr;
        Move m = 0;
        for (int i = 0; i < n; ++i) {
            // Needs the codes of knight, bishop, rook and queen to follow one another: the q of
            // e7e8q is at index 3, giving KNIGHT + 3. Without a letter the piece must stay what it
            // was, so a bare e7e8 never matches a pawn's promotion.
            const int wanted = letter && *letter ? KNIGHT + int(letter - letters) : move_piece(list[i]);
            if (move_from(list[i]) == from && move_to(list[i]) == to && move_new_piece(list[i]) == wanted) m = list[i];
        }
        // The moves played before the bad word are still taken back below.
        if (m == 0) {
            std::printf("Illegal move: %s\n", text);
            break;
        }
        // Saved before the move changes it, since unmake_move is handed the old key.
        keys[count] = game_board[KEY_WORD];
        make_move(game_board, game_squares, m, side, 1, prev);
        for (int path = 0; path < NNUE_PATH_COUNT; ++path) {
            nnue_simd_path = path;
            if (nnue_path_available(path)) nnue_update(updated[path], updated[path], m, side);
        }
        nnue_simd_path = chosen;
        played[count++] = m;
        prev = m;
        side = !side;
        print_net_line(count, text, updated, side);
    }
    // Last move first, with side flipped before each step so that it names the player who made
    // that move. After three moves from White, side is Black, and the first flip gives White, who
    // played the third.
    for (int i = count - 1; i >= 0; --i) {
        side = !side;
        unmake_move(game_board, game_squares, played[i], side, 1, keys[i]);
        for (int path = 0; path < NNUE_PATH_COUNT; ++path) {
            nnue_simd_path = path;
            if (nnue_path_available(path)) nnue_undo(updated[path], played[i], side);
        }
        nnue_simd_path = chosen;
    }
    // Scores that differ from the "start" line mean that updates and undos did not cancel out.
    print_net_line(0, "back", updated, side);
    game_board = saved_board;
    game_squares = saved_squares;
    std::fflush(stdout);
}
