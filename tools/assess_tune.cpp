// Tunes the weights of the engine's own evaluation on positions of the
// engine's own games (Texel's method): with the game's result r (1, 1/2, 0
// for white) and the evaluation e (white's view), it minimises the mean of
// (r - 1 / (1 + 10^(-K e / 400)))^2, first over K with the compiled-in
// weights, then over the weights with K fixed, by coordinate descent: each
// weight in turn is moved by a step while that lowers the error, the step
// halving from one round to the next. Deterministic for the same data and
// settings, whatever the thread count.
//
//   orvel-assess-tune --out FILE [--every N] [--threads T] [--rounds R]
//                     [--step S] [--minutes M] [--min-uses N] DATA...
//
// DATA: files of the self-play generator's 32-byte records (occupied
// squares, a nibble per man, score, side to move, result, ply). Every N-th
// record is a training position; of the others, one in ten (the records
// right after a training one, every 10th time) is held out to check the fit
// on positions it was not tuned on. FILE receives the tuned weights as the
// C++ initializer to paste over DEFAULT_WEIGHTS in src/eval/assess.cpp; it
// is rewritten after every round, so a stopped run leaves its best so far.
// A move of a weight is kept only when it changes the score of at least
// --min-uses training positions (default 1000), so that the entries of
// rare cases (a queen reaching 25 squares) are not fitted to a few games.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "training_record.h"
#include "board/attacks.h"
#include "eval/assess.h"
#include "eval/assess_weights.h"

namespace {

using Record = TrainingRecord;

struct Sample {
    Board board;
    uint8_t side;
    float result;  // for white
};

constexpr int CHUNKS = 4;  // the error is summed in this many fixed parts

// A field of the weights: its name, where it starts in the record seen as
// ints, its length (0 for a single int), and the first and last entries
// that are tuned (the others are never read or stay as they are).
struct Field {
    const char* name;
    int offset;
    int length;
    int first_tuned;
    int last_tuned;
};

#define SCALAR(f) {#f, int(offsetof(AssessWeights, f) / sizeof(int)), 0, 0, 0}
#define ARRAY(f, lo, hi) \
    {#f, int(offsetof(AssessWeights, f) / sizeof(int)), int(sizeof(AssessWeights::f) / sizeof(int)), lo, hi}
#define SQUARES(f) ARRAY(f, 0, 63)

// The pawn tables skip the first and last rows (no pawn stands there); the
// rank tables skip ranks 0 and 7; the kind tables tune knights to queens.
const Field FIELDS[] = {
    ARRAY(material_mg, 2, 6),
    ARRAY(material_eg, 2, 6),
    ARRAY(pawn_mg, 8, 55),
    ARRAY(pawn_eg, 8, 55),
    SQUARES(knight_mg),
    SQUARES(knight_eg),
    SQUARES(bishop_mg),
    SQUARES(bishop_eg),
    SQUARES(rook_mg),
    SQUARES(rook_eg),
    SQUARES(queen_mg),
    SQUARES(queen_eg),
    SQUARES(king_mg),
    SQUARES(king_eg),
    ARRAY(knight_mobility_mg, 0, 8),
    ARRAY(knight_mobility_eg, 0, 8),
    ARRAY(bishop_mobility_mg, 0, 13),
    ARRAY(bishop_mobility_eg, 0, 13),
    ARRAY(rook_mobility_mg, 0, 14),
    ARRAY(rook_mobility_eg, 0, 14),
    ARRAY(queen_mobility_mg, 0, 27),
    ARRAY(queen_mobility_eg, 0, 27),
    ARRAY(passed_mg, 1, 6),
    ARRAY(passed_eg, 1, 6),
    ARRAY(connected_mg, 1, 6),
    ARRAY(connected_eg, 1, 6),
    SCALAR(doubled_mg),
    SCALAR(doubled_eg),
    SCALAR(isolated_mg),
    SCALAR(isolated_eg),
    SCALAR(exposed_weak_mg),
    SCALAR(backward_mg),
    SCALAR(backward_eg),
    ARRAY(passer_weight, 1, 0),  // the weights by rank stay; their units are tuned
    SCALAR(passer_enemy_king_eg),
    SCALAR(passer_own_king_eg),
    SCALAR(passer_free_stop_mg),
    SCALAR(passer_free_path_eg),
    SCALAR(passer_safe_path_eg),
    SCALAR(passer_safe_stop_eg),
    SCALAR(unstoppable_eg),
    SCALAR(bishop_pair_mg),
    SCALAR(bishop_pair_eg),
    SCALAR(rook_open_mg),
    SCALAR(rook_open_eg),
    SCALAR(rook_half_open_mg),
    SCALAR(rook_half_open_eg),
    SCALAR(rook_seventh_mg),
    SCALAR(rook_seventh_eg),
    SCALAR(knight_outpost_mg),
    SCALAR(knight_outpost_eg),
    SCALAR(bishop_outpost_mg),
    SCALAR(bishop_outpost_eg),
    SCALAR(minor_behind_pawn_mg),
    SCALAR(bad_bishop_mg),
    SCALAR(bad_bishop_eg),
    SCALAR(pawn_threat_mg),
    SCALAR(pawn_threat_eg),
    SCALAR(minor_threat_mg),
    SCALAR(minor_threat_eg),
    SCALAR(hanging_mg),
    SCALAR(hanging_eg),
    SCALAR(hanging_pawn_mg),
    SCALAR(hanging_pawn_eg),
    ARRAY(zone_attack_weight, 3, 6),
    ARRAY(safe_check_weight, 3, 6),
    {"max_king_danger_mg", int(offsetof(AssessWeights, max_king_danger_mg) / sizeof(int)), 0, 1, 0},  // kept
    ARRAY(shield_penalty, 0, 4),
    SCALAR(own_file_open_penalty),
    SCALAR(file_open_penalty),
    ARRAY(storm_penalty, 2, 4),
    SCALAR(tempo_mg),
    SCALAR(tempo_eg),
};

struct Settings {
    const char* out = nullptr;
    int every = 8;
    int threads = 4;
    int rounds = 8;
    int step = 8;
    double minutes = 1e9;
    long long min_uses = 1000;
    std::vector<const char*> data;
};

std::vector<Sample> training, held_out;

// A board from a record. Castling rights are not recorded: a king and a
// rook on their first squares are taken to keep the right.
Sample to_sample(const Record& r) {
    Sample s{};
    int nibble = 0;
    for (uint64_t set = r.occupied; set; set &= set - 1) {
        const int sq = bit_scan(set);
        const int code = (r.pieces[nibble / 2] >> (nibble % 2 ? 4 : 0)) & 15;
        ++nibble;
        s.board[code >> 3] |= 1ULL << sq;
        s.board[code & 7] |= 1ULL << sq;
    }
    const uint64_t kings = s.board[KING], rooks = s.board[ROOK];
    const uint64_t white = s.board[WHITE], black = s.board[BLACK];
    uint64_t rights = 0;
    if (kings & white & (1ULL << 4)) {
        if (rooks & white & (1ULL << 7)) rights |= CASTLE_WHITE_SHORT;
        if (rooks & white & 1ULL) rights |= CASTLE_WHITE_LONG;
    }
    if (kings & black & (1ULL << 60)) {
        if (rooks & black & (1ULL << 63)) rights |= CASTLE_BLACK_SHORT;
        if (rooks & black & (1ULL << 56)) rights |= CASTLE_BLACK_LONG;
    }
    s.board[CASTLE_WORD] = rights;
    s.side = r.side;
    s.result = r.result * 0.5f;
    return s;
}

bool load(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    Record r;
    while (std::fread(&r, sizeof r, 1, f) == 1) {
        if (r.result <= 2 && r.side <= 1) training.push_back(to_sample(r));
    }
    std::fclose(f);
    return true;
}

double sigmoid(double k, double score) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

int white_score(const Sample& s, PawnCache& cache) {
    const int score = assess_tuning(s.board, s.side, cache);
    return s.side == WHITE ? score : -score;
}

// The mean squared error of the samples under the tuning weights set.
double error_of(const std::vector<Sample>& samples, double k, int threads) {
    double sums[CHUNKS] = {};
    const size_t n = samples.size();
    auto work = [&](int t) {
        static thread_local PawnCache cache;
        clear_pawn_cache(cache);
        for (int c = t; c < CHUNKS; c += threads) {
            const size_t begin = n * c / CHUNKS, end = n * (c + 1) / CHUNKS;
            double sum = 0;
            for (size_t i = begin; i < end; ++i) {
                const double d = samples[i].result - sigmoid(k, white_score(samples[i], cache));
                sum += d * d;
            }
            sums[c] = sum;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    double total = 0;
    for (double s : sums) total += s;
    return total / double(n ? n : 1);
}

// The samples a weight can change, by what its field is about: a man of
// one kind on one square (piece-square tables), men of one kind (material,
// mobility, the terms of one kind), or every sample.
std::vector<uint32_t> affected(const Field& field, int index) {
    const std::string name = field.name;
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    int kind = 0;
    if (starts("material_")) kind = index;
    else if (starts("knight_")) kind = KNIGHT;
    else if (starts("bishop_")) kind = BISHOP;
    else if (starts("rook_")) kind = ROOK;
    else if (starts("queen_")) kind = QUEEN;
    else if (starts("pawn_") && field.length == 64) kind = PAWN;
    else if (starts("king_")) kind = KING;
    const bool by_square = field.length == 64;
    std::vector<uint32_t> out;
    for (size_t i = 0; i < training.size(); ++i) {
        const Board& b = training[i].board;
        bool hit = true;
        if (by_square) {
            hit = (b[kind] & b[WHITE] & (1ULL << (index ^ 56))) || (b[kind] & b[BLACK] & (1ULL << index));
        } else if (kind) {
            hit = b[kind] != 0;
        }
        if (hit) out.push_back(uint32_t(i));
    }
    return out;
}

// Scores the samples listed under the tuning weights into `scores` (by
// sample), and returns the change of the summed squared error from the
// `current` scores; `changed` receives the number of samples whose score
// moved.
double rescore(const std::vector<uint32_t>& list, double k, int threads, const std::vector<int>& current,
               std::vector<int>& scores, long long& changed) {
    double sums[CHUNKS] = {};
    long long moved[CHUNKS] = {};
    const size_t n = list.size();
    auto work = [&](int t) {
        static thread_local PawnCache cache;
        clear_pawn_cache(cache);
        for (int c = t; c < CHUNKS; c += threads) {
            double sum = 0;
            long long count = 0;
            for (size_t j = n * c / CHUNKS; j < n * (c + 1) / CHUNKS; ++j) {
                const uint32_t i = list[j];
                const int score = white_score(training[i], cache);
                scores[i] = score;
                count += score != current[i];
                const double before = training[i].result - sigmoid(k, current[i]);
                const double after = training[i].result - sigmoid(k, score);
                sum += after * after - before * before;
            }
            sums[c] = sum;
            moved[c] = count;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    double total = 0;
    changed = 0;
    for (int c = 0; c < CHUNKS; ++c) {
        total += sums[c];
        changed += moved[c];
    }
    return total;
}

// K by golden-section search on the compiled-in weights' scores.
double fit_k(const std::vector<Sample>& samples) {
    std::vector<int> scores(samples.size());
    PawnCache* cache = new PawnCache();
    for (size_t i = 0; i < samples.size(); ++i) scores[i] = white_score(samples[i], *cache);
    delete cache;
    auto err = [&](double k) {
        double sum = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double d = samples[i].result - sigmoid(k, scores[i]);
            sum += d * d;
        }
        return sum / double(samples.size());
    };
    double lo = 0.05, hi = 3.0;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = err(a), fb = err(b);
    for (int i = 0; i < 60; ++i) {
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = err(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = err(b);
        }
    }
    return (lo + hi) / 2;
}

void write_weights(const char* path, const AssessWeights& w) {
    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    const int* v = reinterpret_cast<const int*>(&w);
    std::fprintf(f, "constexpr AssessWeights DEFAULT_WEIGHTS = {\n");
    for (const Field& field : FIELDS) {
        if (field.length == 0) {
            std::fprintf(f, "    .%s = %d,\n", field.name, v[field.offset]);
        } else if (field.length == 64) {
            std::fprintf(f, "    .%s =\n        {\n", field.name);
            for (int row = 0; row < 8; ++row) {
                std::fprintf(f, "        ");
                for (int col = 0; col < 8; ++col) {
                    std::fprintf(f, "%d,%s", v[field.offset + row * 8 + col], col < 7 ? " " : "  //\n");
                }
            }
            std::fprintf(f, "        },\n");
        } else {
            std::fprintf(f, "    .%s = {", field.name);
            for (int i = 0; i < field.length; ++i) {
                std::fprintf(f, "%d%s", v[field.offset + i], i + 1 < field.length ? ", " : "},\n");
            }
        }
    }
    std::fprintf(f, "};\n");
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && more) s.out = argv[++i];
        else if (!std::strcmp(argv[i], "--every") && more) s.every = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && more) s.threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && more) s.rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--step") && more) s.step = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes") && more) s.minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--min-uses") && more) s.min_uses = std::atoll(argv[++i]);
        else s.data.push_back(argv[i]);
    }
    if (!s.out || s.data.empty() || s.every < 1 || s.threads < 1 || s.threads > CHUNKS || s.step < 1) {
        std::fprintf(stderr,
                     "usage: orvel-assess-tune --out FILE [--every N] [--threads 1..4] [--rounds R] [--step S] "
                     "[--minutes M] [--min-uses N] DATA...\n");
        return 2;
    }
    init_attack_tables();
    init_leaper_tables();

    std::vector<Sample> all;
    for (const char* path : s.data) {
        if (!load(path)) return 1;
    }
    all.swap(training);
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % size_t(s.every) == 0) training.push_back(all[i]);
        else if (i % size_t(s.every) == 1 && (i / size_t(s.every)) % 10 == 0) held_out.push_back(all[i]);
    }
    std::vector<Sample>().swap(all);
    std::printf("positions: %zu training, %zu held out\n", training.size(), held_out.size());

    AssessWeights weights = ASSESS_WEIGHTS;
    set_tuning_weights(weights);
    {
        // The tuner's evaluation under the compiled-in weights is the engine's.
        PawnCache* engine_cache = new PawnCache();
        PawnCache* tuning_cache = new PawnCache();
        for (const Sample& sample : training) {
            if (assess(sample.board, sample.side, *engine_cache) !=
                assess_tuning(sample.board, sample.side, *tuning_cache)) {
                std::fprintf(stderr, "the tuner's evaluation differs from the engine's\n");
                return 1;
            }
        }
        delete engine_cache;
        delete tuning_cache;
    }
    const auto start = std::chrono::steady_clock::now();
    auto minutes = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    };
    const double k = fit_k(training);
    double best = error_of(training, k, s.threads);
    std::printf("K %.4f error %.6f held out %.6f\n", k, best, error_of(held_out, k, s.threads));
    std::fflush(stdout);

    int* v = reinterpret_cast<int*>(&weights);
    std::vector<int> current(training.size()), trial(training.size());
    {
        PawnCache* cache = new PawnCache();
        for (size_t i = 0; i < training.size(); ++i) current[i] = white_score(training[i], *cache);
        delete cache;
    }
    const double count = double(training.size());
    long long passes = 0;
    int step = s.step;
    for (int round = 1; round <= s.rounds && minutes() < s.minutes; ++round) {
        int moved = 0;
        for (const Field& field : FIELDS) {
            const int length = field.length ? field.length : 1;
            for (int i = field.first_tuned; i <= field.last_tuned && i < length && minutes() < s.minutes; ++i) {
                const std::vector<uint32_t> list = affected(field, i);
                if (list.empty()) continue;
                int& w = v[field.offset + i];
                for (int direction : {1, -1}) {
                    bool better = false;
                    for (int tries = 0; tries < 8; ++tries) {
                        w += direction * step;
                        set_tuning_weights(weights);
                        long long changed = 0;
                        const double delta = rescore(list, k, s.threads, current, trial, changed) / count;
                        ++passes;
                        // A weight that too few positions use stays: their
                        // results would be fitted, not the weight.
                        if (delta < -1e-12 && changed >= s.min_uses) {
                            best += delta;
                            better = true;
                            ++moved;
                            for (uint32_t j : list) current[j] = trial[j];
                        } else {
                            w -= direction * step;
                            break;
                        }
                    }
                    if (better) break;
                }
            }
        }
        set_tuning_weights(weights);
        std::printf("round %d step %d moves %d error %.6f (full pass %.6f) held out %.6f, %lld trials (%.1f min)\n",
                    round, step, moved, best, error_of(training, k, s.threads), error_of(held_out, k, s.threads),
                    passes, minutes());
        std::fflush(stdout);
        write_weights(s.out, weights);
        if (moved == 0 && step == 1) break;
        if (step > 1) step /= 2;
    }
    return 0;
}
