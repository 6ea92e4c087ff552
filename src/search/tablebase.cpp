// Syzygy endgame tables through Debian's probing library (libfathom), when
// the build has it: the win/draw/loss probe of the search and the root's
// choice by distance to zeroing under the fifty-move rule.
#include "search/tablebase.h"

#include <cstring>

#ifdef ORVEL_SYZYGY
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <tbprobe.h>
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
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null_device = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_device >= 0) dup2(null_device, STDERR_FILENO);
    const bool loaded = tb_init(folders.c_str());
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null_device >= 0) close(null_device);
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

int tablebase_filter_root(const Board& board, int side, Move prev, int halfmove_clock, Move* list, int n) {
    root_wdl = WDL_FAILED;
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
    int best = -1 << 30;
    for (int i = 0; i < n; ++i) {
        int found = -1;
        for (int k = 0; k < TB_MAX_MOVES && results[k] != TB_RESULT_FAILED && found < 0; ++k) {
            if (same_move(list[i], results[k])) found = k;
        }
        if (found < 0) return n;
        ranks[i] = move_rank(results[found]);
        if (ranks[i] > best) best = ranks[i];
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (ranks[i] == best) list[kept++] = list[i];
    }
    tablebase_hits.fetch_add(1, std::memory_order_relaxed);
    root_wdl = int(TB_GET_WDL(root));
    root_dtz = int(TB_GET_DTZ(root));
    return kept;
#else
    (void)board;
    (void)side;
    (void)prev;
    (void)halfmove_clock;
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
