// Training data for the evaluation net, made by the engine's own games:
// self-play from the start position after a few random plies (drawn from
// the seed and the game's number), each move searched by the engine's
// search to a fixed node count on one thread. Kept: positions not in check
// whose best move is neither a capture nor a promotion and whose score is
// no mate score, each with that score and the game's result.
//
//   orvel-datagen --out FILE --positions N [--threads T] [--seed S]
//                 [--nodes K] [--random-plies R] [--hash MB] [--classic 1]
//                 [--net 0|1]
//   orvel-datagen --dump FILE [--count N]     (the records as text)
//
// T game processes play side by side, each game on its own (fresh tables at
// the start of every game), so the games depend only on the seed and their
// number: the same seed gives the same file whatever T is. The file holds
// the first N kept positions of games 0, 1, 2, ... in that order.
//
// Record (32 bytes, little-endian):
//   uint64 occupied squares (bit 0 = a1 ... bit 63 = h8)
//   16 bytes: a nibble per occupied square in square order, low nibble
//     first: colour * 8 + kind (kind 2 pawn ... 7 king)
//   int16 score in centipawns, seen from the side to move
//   uint8 side to move (0 white, 1 black)
//   uint8 result for white (0 loss, 1 draw, 2 win)
//   uint16 game ply, uint16 zero
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/network.h"
#include "frontend/engine_state.h"
#include "frontend/game_record.h"
#include "frontend/input_poll.h"
#include "frontend/position_text.h"
#include "frontend/search_output.h"
#include "search/choose_search.h"
#include "search/classic/ordering.h"
#include "search/net_stack.h"
#include "search/root.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tt.h"
#include "training_record.h"

namespace {

using Record = TrainingRecord;

struct Settings {
    const char* out = nullptr;
    long long positions = 0;
    int threads = 4;
    uint64_t seed = 1;
    long long nodes = 5000;
    int random_plies = 8;
    int hash_mb = 8;
    bool classic = false;
    // The default search on the built-in net (1) or on assess (0).
    int net = USE_NNUE_DEFAULT;
};

// Shared by the game processes: the next game to play and the positions
// kept so far.
struct Shared {
    std::atomic<long long> next_game;
    std::atomic<long long> kept;
};

constexpr int MAX_GAME_LENGTH = 400;
// A side whose score stays beyond this for ADJUDICATE_PLIES plies in a row
// (seen from white, both sides' searches agreeing) has won.
constexpr int ADJUDICATE_SCORE = 2000;
constexpr int ADJUDICATE_PLIES = 6;

uint64_t mix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

Record pack_position(int side, int score, int ply) {
    Record r = {};
    r.occupied = game_board[WHITE] | game_board[BLACK];
    int n = 0;
    for (uint64_t set = r.occupied; set; set &= set - 1, ++n) {
        int square = bit_scan(set);
        int colour = (game_board[BLACK] >> square) & 1;
        int code = colour * 8 + int(game_squares[square]);
        r.pieces[n / 2] |= uint8_t(code << (4 * (n & 1)));
    }
    r.score = int16_t(score);
    r.side = uint8_t(side);
    r.ply = uint16_t(ply);
    return r;
}

// Neither side can mate: kings alone, or with one knight or bishop.
bool dead_drawn() {
    if (game_board[PAWN] | game_board[ROOK] | game_board[QUEEN]) return false;
    return pop_count(game_board[KNIGHT] | game_board[BISHOP]) <= 1;
}

int repetitions() {
    int count = 0;
    const uint64_t key = game_board[KEY_WORD];
    for (int ply = state.game_ply; ply >= state.irreversible_ply && ply >= 0; --ply) {
        if (state.key_history[ply] == key) ++count;
    }
    return count;
}

int ignore_line(char*) { return LINE_HANDLED; }

// A fixed-node search of the game position; its score (side to move's
// view) from the last completed iteration.
Move search_position(const Settings& settings, int& score) {
    state.time_per_move = 1.0e9;
    state.search_threads = 1;
    search_limits.use_book = 0;
    search_limits.listening = 1;
    record_key(state.game_ply, game_board[KEY_WORD]);
    search_limits.node_limit = uint64_t(settings.nodes);
    start_search_record();
    begin_listening(ignore_line, true, false, false);
    begin_search_output(SEARCH_OUTPUT_DISCARD);
    Move best = search_move(game_board, game_squares, state.side_to_move, DEFAULT_MAX_DEPTH, state.last_move);
    end_search_output();
    end_listening();
    search_limits.listening = 0;
    score = root_line_count > 0 ? root_lines[0].score : 0;
    return best;
}

void new_game() {
    std::memset(state.key_history, 0, sizeof state.key_history);
    state.game_ply = 0;
    setup_position_quiet(START_POSITION);
    note_game_start(START_POSITION);
    reset_search_memory();
    std::memset(&main_ordering, 0, sizeof main_ordering);
}

// The opening: random legal moves from the start position; false when
// they end the game.
bool random_opening(uint64_t& random, int plies) {
    for (int i = 0; i < plies; ++i) {
        Move list[MAX_MOVES];
        int n = gen_legal_moves(game_board, game_squares, list, state.side_to_move, state.last_move);
        if (n == 0) return false;
        apply_game_move(list[mix(random) % uint64_t(n)]);
    }
    Move list[MAX_MOVES];
    return gen_legal_moves(game_board, game_squares, list, state.side_to_move, state.last_move) > 0;
}

// Plays game `number`; its kept positions, with the result, into `out`.
void play_game(const Settings& settings, long long number, std::vector<Record>& out) {
    out.clear();
    uint64_t random = settings.seed * 0x2545f4914f6cdd1dULL ^ uint64_t(number) * 0x9e3779b97f4a7c15ULL;
    int plies = settings.random_plies + int(mix(random) & 1);
    do new_game();
    while (!random_opening(random, plies));

    int result = 1;
    int fifty = 0;
    int winning_run = 0;
    for (int ply = 0; ply < MAX_GAME_LENGTH; ++ply) {
        const int side = state.side_to_move;
        Move list[MAX_MOVES];
        if (gen_legal_moves(game_board, game_squares, list, side, state.last_move) == 0) {
            if (in_check(game_board, side)) result = side == WHITE ? 0 : 2;
            break;
        }
        if (fifty >= 100 || repetitions() >= 3 || dead_drawn()) break;
        int score = 0;
        Move best = search_position(settings, score);
        if (best == 0) break;
        const bool quiet = !is_capture_kind(move_captured(best)) && move_new_piece(best) == move_piece(best);
        if (quiet && !in_check(game_board, side) && score > -MATE_RANGE_START && score < MATE_RANGE_START)
            out.push_back(pack_position(side, score, state.game_ply));
        const int white_score = side == WHITE ? score : -score;
        if (white_score >= ADJUDICATE_SCORE) {
            winning_run = winning_run > 0 ? winning_run + 1 : 1;
        } else if (white_score <= -ADJUDICATE_SCORE) {
            winning_run = winning_run < 0 ? winning_run - 1 : -1;
        } else {
            winning_run = 0;
        }
        if (winning_run >= ADJUDICATE_PLIES || winning_run <= -ADJUDICATE_PLIES) {
            result = winning_run > 0 ? 2 : 0;
            break;
        }
        fifty = move_piece(best) == PAWN || is_capture_kind(move_captured(best)) ? 0 : fifty + 1;
        apply_game_move(best);
    }
    for (Record& r : out) r.result = uint8_t(result);
}

// One game process: plays the games it claims until enough positions are
// kept, each game into its part file as (game number, count, records).
void run_worker(const Settings& settings, Shared* shared, const char* part_path) {
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) dup2(null_input, 0);
    std::FILE* part = std::fopen(part_path, "wb");
    if (part == nullptr) _exit(1);
    std::vector<Record> records;
    while (shared->kept.load() < settings.positions) {
        long long number = shared->next_game.fetch_add(1);
        play_game(settings, number, records);
        long long count = static_cast<long long>(records.size());
        std::fwrite(&number, sizeof number, 1, part);
        std::fwrite(&count, sizeof count, 1, part);
        if (count) std::fwrite(records.data(), sizeof(Record), records.size(), part);
        std::fflush(part);
        shared->kept.fetch_add(count);
    }
    std::fclose(part);
    _exit(0);
}

struct GameSpan {
    long long number;
    int part;
    long offset;
    long long count;
};

// The games of the part files in game order, up to `positions` records.
bool merge_parts(const Settings& settings, const std::vector<std::string>& parts) {
    std::vector<GameSpan> games;
    std::vector<std::FILE*> files;
    for (size_t p = 0; p < parts.size(); ++p) {
        std::FILE* f = std::fopen(parts[p].c_str(), "rb");
        if (f == nullptr) return false;
        files.push_back(f);
        long long header[2];
        while (std::fread(header, sizeof header, 1, f) == 1) {
            games.push_back({header[0], int(p), std::ftell(f), header[1]});
            std::fseek(f, long(header[1] * long(sizeof(Record))), SEEK_CUR);
        }
    }
    std::sort(games.begin(), games.end(), [](const GameSpan& a, const GameSpan& b) { return a.number < b.number; });
    std::FILE* out = std::fopen(settings.out, "wb");
    if (out == nullptr) return false;
    long long written = 0;
    long long game_count = 0;
    std::vector<Record> records;
    for (const GameSpan& g : games) {
        if (written >= settings.positions) break;
        records.resize(size_t(g.count));
        std::fseek(files[size_t(g.part)], g.offset, SEEK_SET);
        if (g.count && std::fread(records.data(), sizeof(Record), records.size(), files[size_t(g.part)]) != records.size())
            return false;
        long long take = std::min(g.count, settings.positions - written);
        if (take) std::fwrite(records.data(), sizeof(Record), size_t(take), out);
        written += take;
        ++game_count;
    }
    std::fclose(out);
    for (std::FILE* f : files) std::fclose(f);
    std::printf("%lld positions from %lld games into %s\n", written, game_count, settings.out);
    return written == settings.positions;
}

int generate(const Settings& settings) {
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 1;
    Shared* shared = new (memory) Shared;
    shared->next_game = 0;
    shared->kept = 0;
    set_search_memory(settings.hash_mb);
    std::vector<std::string> parts;
    std::vector<pid_t> children;
    for (int w = 0; w < settings.threads; ++w) {
        parts.push_back(std::string(settings.out) + ".part" + std::to_string(w));
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) run_worker(settings, shared, parts.back().c_str());
        children.push_back(pid);
    }
    // Progress once in a while, on standard error.
    bool failed = false;
    for (size_t i = 0, polls = 0; i < children.size();) {
        int status = 0;
        pid_t done = waitpid(-1, &status, WNOHANG);
        if (done == 0) {
            if (++polls % 20 == 0)
                std::fprintf(stderr, "\r%lld positions, %lld games", shared->kept.load(), shared->next_game.load());
            usleep(100000);
            continue;
        }
        if (done < 0) break;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
        ++i;
    }
    std::fprintf(stderr, "\n");
    if (failed || !merge_parts(settings, parts)) {
        std::fprintf(stderr, "orvel-datagen: a game process failed\n");
        return 1;
    }
    for (const std::string& p : parts) std::remove(p.c_str());
    return 0;
}

int dump(const char* path, long long count) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "orvel-datagen: cannot read %s\n", path);
        return 1;
    }
    const char* names = "..PNBRQK..pnbrqk";
    Record r;
    for (long long i = 0; (count <= 0 || i < count) && std::fread(&r, sizeof r, 1, f) == 1; ++i) {
        char board[64];
        std::memset(board, '.', sizeof board);
        int n = 0;
        for (uint64_t set = r.occupied; set; set &= set - 1, ++n) {
            int code = (r.pieces[n / 2] >> (4 * (n & 1))) & 15;
            board[bit_scan(set)] = names[code];
        }
        for (int rank = 7; rank >= 0; --rank) {
            std::printf("%.8s%c", board + rank * 8, rank ? '/' : ' ');
        }
        std::printf("%c score %d result %s ply %d\n", r.side ? 'b' : 'w', r.score,
                    r.result == 2 ? "1-0" : r.result == 0 ? "0-1" : "1/2", r.ply);
    }
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    const char* dump_path = nullptr;
    long long dump_count = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        if (!std::strcmp(name, "--out")) settings.out = value;
        else if (!std::strcmp(name, "--positions")) settings.positions = std::atoll(value);
        else if (!std::strcmp(name, "--threads")) settings.threads = std::atoi(value);
        else if (!std::strcmp(name, "--seed")) settings.seed = std::strtoull(value, nullptr, 10);
        else if (!std::strcmp(name, "--nodes")) settings.nodes = std::atoll(value);
        else if (!std::strcmp(name, "--random-plies")) settings.random_plies = std::atoi(value);
        else if (!std::strcmp(name, "--hash")) settings.hash_mb = std::atoi(value);
        else if (!std::strcmp(name, "--classic")) settings.classic = std::atoi(value) != 0;
        else if (!std::strcmp(name, "--net")) settings.net = std::atoi(value) != 0;
        else if (!std::strcmp(name, "--dump")) dump_path = value;
        else if (!std::strcmp(name, "--count")) dump_count = std::atoll(value);
        else {
            std::fprintf(stderr, "orvel-datagen: unknown argument %s\n", name);
            return 2;
        }
    }
    init_attack_tables();
    init_leaper_tables();
    // The default search and evaluation play the games; --classic
    // plays them with the first ones (as for orvel-gen1.nnue's data);
    // --net 1 puts the default search on the built-in net.
    state.classic = settings.classic ? 1 : 0;
    nnue_init();
    nnue_simd_path = nnue_best_path();
    search_uses_net = settings.net;
    search_net_option = settings.net;
    if (dump_path) return dump(dump_path, dump_count);
    if (!settings.out || settings.positions <= 0 || settings.threads < 1 || settings.nodes < 1 ||
        settings.hash_mb < 1) {
        std::fprintf(stderr,
                     "usage: orvel-datagen --out FILE --positions N [--threads T] [--seed S] [--nodes K]\n"
                     "                     [--random-plies R] [--hash MB] [--classic 1] [--net 0|1]\n"
                     "       orvel-datagen --dump FILE [--count N]\n");
        return 2;
    }
    return generate(settings);
}
