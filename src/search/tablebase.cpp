// Syzygy endgame tables through Debian's probing library (libfathom), when
// the build has it: the win/draw/loss probe of the search and the root's
// choice by distance to zeroing under the fifty-move rule; and, with or
// without tables, what they or the rules prove about each root move.
#include "search/tablebase.h"

#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move_rules.h"
#include "board/movegen.h"

#ifdef ORVEL_SYZYGY
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <tbprobe.h>

#include "platform/standard_error.h"
#endif

int tablebase_probe_pieces = 0;
std::atomic<uint64_t> tablebase_hits{0};

namespace {

int probe_limit = TABLEBASE_MAX_PIECES;
int largest_loaded = 0;
// The root position's result by the tables, WDL_FAILED when it was not in
// them, and its distance to zeroing in plies.
int root_wdl = WDL_FAILED;
int root_dtz = 0;

// What the tables or the rules prove about each root move of the search, for
// the side that makes it: WDL_FAILED when nothing is proven.
struct MoveVerdict {
    Move move;
    int wdl;
    int dtz;
};
MoveVerdict verdicts[MAX_MOVES];
int verdict_count = 0;

const MoveVerdict* verdict_of(Move m) {
    for (int i = 0; i < verdict_count; ++i) {
        if ((verdicts[i].move & MOVE_CORE_MASK) == (m & MOVE_CORE_MASK)) return &verdicts[i];
    }
    return nullptr;
}

// Whether the rules draw the game once root move m is made: a dead
// position, or the hundredth half-move without a capture or pawn move
// that does not mate.
bool rules_draw(Board& board, Squares& squares, int side, Move prev, int halfmove_clock, Move m) {
    const uint64_t key = board[KEY_WORD];
    make_move(board, squares, m, side, 1, prev);
    bool drawn = dead_position(board);
    if (!drawn && move_piece(m) != PAWN && move_captured(m) == EMPTY && halfmove_clock + 1 >= 100)
        drawn = !in_check(board, !side) || !no_legal_move(board, squares, !side, m);
    unmake_move(board, squares, m, side, 1, key);
    return drawn;
}

// Each move's verdict by the rules alone.
void note_rules_verdicts(Board& board, Squares& squares, int side, Move prev, int halfmove_clock, const Move* list,
                         int n) {
    verdict_count = 0;
    for (int i = 0; i < n; ++i) {
        const bool drawn = rules_draw(board, squares, side, prev, halfmove_clock, list[i]);
        verdicts[verdict_count++] = {list[i], drawn ? WDL_DRAW : WDL_FAILED, 0};
    }
}

void update_probe_pieces() {
    tablebase_probe_pieces = largest_loaded < probe_limit ? largest_loaded : probe_limit;
}

#ifdef ORVEL_SYZYGY

bool no_path(const char* path) { return path == nullptr || path[0] == 0 || std::strcmp(path, "<empty>") == 0; }

// The square a pawn of the other side passed over with its double step
// prev, which the side to move may take en passant; 0 for none (a1 cannot
// be one).
unsigned en_passant_square(Move prev) {
    if (prev == 0 || move_piece(prev) != PAWN) return 0;
    int from = move_from(prev);
    int to = move_to(prev);
    if (to - from != 16 && from - to != 16) return 0;
    return unsigned((from + to) / 2);
}

// The kind a promotion of the library's result makes, EMPTY for none.
int promotion_kind(unsigned promotes) {
    switch (promotes) {
        case TB_PROMOTES_QUEEN: return QUEEN;
        case TB_PROMOTES_ROOK: return ROOK;
        case TB_PROMOTES_BISHOP: return BISHOP;
        case TB_PROMOTES_KNIGHT: return KNIGHT;
        default: return EMPTY;
    }
}

bool same_move(Move m, unsigned result) {
    if (move_from(m) != int(TB_GET_FROM(result)) || move_to(m) != int(TB_GET_TO(result))) return false;
    int kind = promotion_kind(TB_GET_PROMOTES(result));
    return kind == EMPTY ? move_new_piece(m) == move_piece(m) : move_new_piece(m) == kind;
}

// How good a root move's result is for the side that makes it: by result,
// then among wins the shorter and among losses the longer distance.
int move_rank(unsigned result) {
    int wdl = int(TB_GET_WDL(result));
    int dtz = int(TB_GET_DTZ(result));
    int rank = wdl * 4096;
    if (wdl > WDL_DRAW) rank -= dtz;
    if (wdl < WDL_DRAW) rank += dtz;
    return rank;
}

// The folders of a path (separated by ':') that exist, each named once by
// its canonical form (no trailing slash, links followed), in their order and
// joined by ':' again; "" when none exists.
std::string table_folders(const char* path) {
    std::string folders;
    std::set<std::string> seen;
    const std::string text(path);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        std::error_code error;
        const std::filesystem::path folder =
            end > start ? std::filesystem::canonical(text.substr(start, end - start), error) : std::filesystem::path();
        if (!folder.empty() && !error && std::filesystem::is_directory(folder, error) && !error &&
            seen.insert(folder.string()).second) {
            if (!folders.empty()) folders += ':';
            folders += folder.string();
        }
        start = end + 1;
    }
    return folders;
}

// The win/draw/loss tables in the folders, a table found in two of them
// counted once.
int count_tables(const std::string& folders) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::error_code error;
        std::filesystem::directory_iterator it(folders.substr(start, end - start), error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (it->path().extension() == ".rtbw") names.insert(it->path().filename().string());
        }
        start = end + 1;
    }
    return int(names.size());
}

// The library's tb_init. Loading over tables it holds makes it release
// them first, and its release complains on standard error about every table
// a probe has mapped ("munmap: ..."), harmlessly: that complaint is kept
// off the engine's standard error.
bool load_tables(const std::string& folders, bool replacing) {
    if (!replacing) return tb_init(folders.c_str());
    const int saved = silence_standard_error();
    const bool loaded = tb_init(folders.c_str());
    restore_standard_error(saved);
    return loaded;
}

#endif

}  // namespace

bool tablebase_supported() {
#ifdef ORVEL_SYZYGY
    return true;
#else
    return false;
#endif
}

int tablebase_init(const char* path, int* largest) {
#ifdef ORVEL_SYZYGY
    // Debian's libfathom cannot take its tables back safely: after tb_free
    // (or tb_init of an empty path, which frees without clearing TB_LARGEST)
    // a probe, another tb_free or another tb_init crashes. So the library is
    // only ever loaded again, with the folders of a new path; turning the
    // tables off, or naming only folders that do not exist, just stops the
    // probes, and the folders the library holds already are not loaded again.
    static bool library_loaded = false;
    static std::string library_folders;
    static int library_largest = 0;
    static int library_tables = 0;
    largest_loaded = 0;
    const std::string folders = no_path(path) ? std::string() : table_folders(path);
    if (!folders.empty()) {
        if (folders != library_folders) {
            const bool replacing = library_loaded;
            library_loaded = true;
            library_folders.clear();
            library_largest = library_tables = 0;
            if (load_tables(folders, replacing)) {
                library_folders = folders;
                library_largest = int(TB_LARGEST);
                library_tables = library_largest > 0 ? count_tables(folders) : 0;
            }
        }
        largest_loaded = library_largest;
    }
    const int tables = largest_loaded > 0 ? library_tables : 0;
#else
    largest_loaded = 0;
    const int tables = 0;
    (void)path;
#endif
    update_probe_pieces();
    if (largest) *largest = largest_loaded;
    return tables;
}

void tablebase_set_probe_limit(int limit) {
    probe_limit = limit;
    update_probe_pieces();
}

int tablebase_probe_wdl(const Board& board, int side, Move prev) {
#ifdef ORVEL_SYZYGY
    if (board[CASTLE_WORD] != 0 || prev == 0) return WDL_FAILED;
    if (move_piece(prev) != PAWN && !is_capture_kind(move_captured(prev))) return WDL_FAILED;
    unsigned result = tb_probe_wdl(board[WHITE], board[BLACK], board[KING], board[QUEEN], board[ROOK], board[BISHOP],
                                   board[KNIGHT], board[PAWN], 0, 0, en_passant_square(prev), side == WHITE);
    if (result == TB_RESULT_FAILED) return WDL_FAILED;
    tablebase_hits.fetch_add(1, std::memory_order_relaxed);
    return int(result);
#else
    (void)board;
    (void)side;
    (void)prev;
    return WDL_FAILED;
#endif
}

int tablebase_filter_root(Board& board, Squares& squares, int side, Move prev, int halfmove_clock, int lines,
                          Move* list, int n) {
    root_wdl = WDL_FAILED;
    note_rules_verdicts(board, squares, side, prev, halfmove_clock, list, n);
    if (tablebase_probe_pieces == 0 || n <= 0) return n;
#ifdef ORVEL_SYZYGY
    if (board[CASTLE_WORD] != 0 || pop_count(board[WHITE] | board[BLACK]) > tablebase_probe_pieces) return n;
    // Once per search, on the main thread: the library's root probe is not
    // safe on several threads.
    static unsigned results[TB_MAX_MOVES];
    unsigned clock = halfmove_clock > 0 ? unsigned(halfmove_clock) : 0;
    unsigned root = tb_probe_root(board[WHITE], board[BLACK], board[KING], board[QUEEN], board[ROOK], board[BISHOP],
                                  board[KNIGHT], board[PAWN], clock, 0, en_passant_square(prev), side == WHITE,
                                  results);
    if (root == TB_RESULT_FAILED || root == TB_RESULT_CHECKMATE || root == TB_RESULT_STALEMATE) return n;
    // Each root move's rank; a move the library did not rate keeps the list whole.
    static int ranks[MAX_MOVES];
    static int found_at[MAX_MOVES];
    int best = -1 << 30;
    for (int i = 0; i < n; ++i) {
        int found = -1;
        for (int k = 0; k < TB_MAX_MOVES && results[k] != TB_RESULT_FAILED && found < 0; ++k) {
            if (same_move(list[i], results[k])) found = k;
        }
        if (found < 0) return n;
        found_at[i] = found;
        ranks[i] = move_rank(results[found]);
        if (ranks[i] > best) best = ranks[i];
    }
    for (int i = 0; i < n; ++i) {
        verdicts[i].wdl = int(TB_GET_WDL(results[found_at[i]]));
        verdicts[i].dtz = int(TB_GET_DTZ(results[found_at[i]]));
    }
    // Several lines show the moves of every result, each with its own.
    int kept = n;
    if (lines <= 1) {
        kept = 0;
        for (int i = 0; i < n; ++i) {
            if (ranks[i] == best) list[kept++] = list[i];
        }
    }
    tablebase_hits.fetch_add(1, std::memory_order_relaxed);
    root_wdl = int(TB_GET_WDL(root));
    root_dtz = int(TB_GET_DTZ(root));
    return kept;
#else
    (void)lines;
    (void)list;
    return n;
#endif
}

int tablebase_root_score(int score) {
    if (root_wdl == WDL_FAILED) return score;
    const int dtz = root_dtz < TABLEBASE_WIN_RANGE / 2 ? root_dtz : TABLEBASE_WIN_RANGE / 2;
    if (root_wdl == WDL_WIN) return score >= MATE_RANGE_START ? score : TABLEBASE_WIN_SCORE - dtz;
    if (root_wdl == WDL_LOSS) return score <= -MATE_RANGE_START ? score : -(TABLEBASE_WIN_SCORE - dtz);
    return 0;
}

int tablebase_line_score(Move m, int score) {
    const MoveVerdict* verdict = verdict_of(m);
    if (verdict == nullptr || verdict->wdl == WDL_FAILED) return score;
    const int dtz = verdict->dtz < TABLEBASE_WIN_RANGE / 2 ? verdict->dtz : TABLEBASE_WIN_RANGE / 2;
    if (verdict->wdl == WDL_WIN) return score >= MATE_RANGE_START ? score : TABLEBASE_WIN_SCORE - dtz;
    if (verdict->wdl == WDL_LOSS) return score <= -MATE_RANGE_START ? score : -(TABLEBASE_WIN_SCORE - dtz);
    return 0;
}

bool tablebase_proves_draw(Move m) {
    const MoveVerdict* verdict = verdict_of(m);
    return verdict != nullptr && verdict->wdl >= WDL_BLESSED_LOSS && verdict->wdl <= WDL_CURSED_WIN;
}
