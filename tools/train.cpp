// The evaluation net's trainer: learns the (768 -> N) x 2 -> 1 net from the
// records of orvel-datagen and writes it in the engine's net format.
//
//   orvel-train --data FILE[,FILE...] --out NET [--epochs E] [--batch B]
//               [--lr RATE] [--lambda L] [--threads T] [--seed S]
//               [--checkpoint FILE] [--resume FILE] [--mirror 1]
//   orvel-train --quantise CHECKPOINT --out NET
//
// Loss: (sigmoid(y) - target)^2 per position, with y the net's output in
// units of NNUE_SCALE centipawns (the engine's score is y * NNUE_SCALE) and
// target = L * sigmoid(score / NNUE_SCALE) + (1 - L) * result, both seen
// from the side to move. Adam; the rate falls tenfold for the last quarter
// of the epochs. Everything is drawn from the seed: the same data, seed and
// thread count give the same net, bit for bit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "training_record.h"
#include "eval/nnue/network.h"

namespace {

constexpr int H = NNUE_HIDDEN;
constexpr int MAX_MEN = 32;
// Weight bounds that keep the quantised net in range: an output weight
// within NNUE_OUTPUT_WEIGHT_LIMIT / QB, and 32 feature weights plus a bias
// within 16 bits.
constexpr float OUTPUT_WEIGHT_BOUND = float(NNUE_OUTPUT_WEIGHT_LIMIT) / NNUE_QB;
constexpr float FEATURE_WEIGHT_BOUND = 1.98f;

using Record = TrainingRecord;

// The float net: its parameters in one array, in this order.
constexpr size_t W1 = 0;
constexpr size_t B1 = W1 + size_t(NNUE_INPUTS) * H;
constexpr size_t W2 = B1 + H;
constexpr size_t B2 = W2 + 2 * H;
constexpr size_t PARAMETERS = B2 + 1;

struct Settings {
    std::vector<std::string> data;
    const char* out = nullptr;
    const char* checkpoint = nullptr;
    const char* resume = nullptr;
    const char* quantise = nullptr;
    int epochs = 10;
    int batch = 16384;
    float lr = 0.001f;
    float lambda = 0.75f;
    int threads = 4;
    uint64_t seed = 1;
    bool mirror = false;
};

uint64_t mix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

float uniform(uint64_t& state) { return float(mix(state) >> 40) / float(1 << 24); }

inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// The inputs of a record in both views: `us` from the side to move's,
// `them` from the other side's. Returns the count.
// With `flip`, the position mirrored left to right (files a..h as h..a),
// which the net cannot tell from the real one but for castling, which it
// does not see: the same lesson twice.
int features(const Record& r, int* us, int* them, bool flip = false) {
    int n = 0;
    const int mirror = flip ? 7 : 0;
    for (uint64_t set = r.occupied; set && n < MAX_MEN; set &= set - 1, ++n) {
        int square = __builtin_ctzll(set) ^ mirror;
        int code = (r.pieces[n / 2] >> (4 * (n & 1))) & 15;
        int colour = code >> 3;
        int kind = (code & 7) - 2;
        int white_view = (colour * 6 + kind) * 64 + square;
        int black_view = ((1 - colour) * 6 + kind) * 64 + (square ^ 56);
        us[n] = r.side == 0 ? white_view : black_view;
        them[n] = r.side == 0 ? black_view : white_view;
    }
    return n;
}

// One thread's share of a batch: gradients and the loss sum.
struct Worker {
    std::vector<float> gradient = std::vector<float>(PARAMETERS);
    double loss = 0;
    // The sum of |net's score - search score| in centipawns.
    double error = 0;
};

// Forward and backward over records [begin, end) of `order`, adding the
// gradients (when `learn`) and the loss into the worker.
void run_slice(const std::vector<float>& net, const std::vector<Record>& records, const std::vector<uint32_t>& order,
               size_t begin, size_t end, float lambda, bool learn, uint64_t flip_seed, Worker& worker) {
    float acc[2][H];
    float act[2][H];
    int feats[2][MAX_MEN];
    float* g = worker.gradient.data();
    const float* w = net.data();
    for (size_t k = begin; k < end; ++k) {
        const Record& r = records[order[k]];
        uint64_t flip_state = flip_seed ^ order[k];
        const bool flip = flip_seed != 0 && (mix(flip_state) & 1);
        int n = features(r, feats[0], feats[1], flip);
        float y = w[B2];
        for (int p = 0; p < 2; ++p) {
            std::memcpy(acc[p], w + B1, sizeof acc[p]);
            for (int j = 0; j < n; ++j) {
                const float* column = w + W1 + size_t(feats[p][j]) * H;
                for (int i = 0; i < H; ++i) acc[p][i] += column[i];
            }
            const float* out = w + W2 + size_t(p) * H;
            for (int i = 0; i < H; ++i) {
                float c = acc[p][i] < 0 ? 0 : acc[p][i] > 1 ? 1 : acc[p][i];
                act[p][i] = c * c;
                y += out[i] * act[p][i];
            }
        }
        float result = r.result * 0.5f;
        if (r.side == 1) result = 1.0f - result;
        float target = lambda * sigmoid(float(r.score) / NNUE_SCALE) + (1.0f - lambda) * result;
        float s = sigmoid(y);
        worker.loss += double(s - target) * double(s - target);
        worker.error += std::fabs(double(y) * NNUE_SCALE - double(r.score));
        if (!learn) continue;
        float dy = 2.0f * (s - target) * s * (1.0f - s);
        g[B2] += dy;
        for (int p = 0; p < 2; ++p) {
            const float* out = w + W2 + size_t(p) * H;
            float* g_out = g + W2 + size_t(p) * H;
            float d_acc[H];
            for (int i = 0; i < H; ++i) {
                g_out[i] += dy * act[p][i];
                float a = acc[p][i];
                d_acc[i] = a > 0 && a < 1 ? dy * out[i] * 2.0f * a : 0.0f;
                g[B1 + i] += d_acc[i];
            }
            for (int j = 0; j < n; ++j) {
                float* g_column = g + W1 + size_t(feats[p][j]) * H;
                for (int i = 0; i < H; ++i) g_column[i] += d_acc[i];
            }
        }
    }
}

// A record the features can be read from: at most 32 men, each of a known
// kind and colour, one king a side, a side to move and a result in range.
bool valid_record(const Record& r) {
    const int men = __builtin_popcountll(r.occupied);
    if (men > MAX_MEN || r.side > 1 || r.result > 2) return false;
    int kings[2] = {0, 0};
    for (int n = 0; n < men; ++n) {
        int code = (r.pieces[n / 2] >> (4 * (n & 1))) & 15;
        int kind = code & 7;
        if (kind < 2) return false;
        if (kind == 7) ++kings[code >> 3];
    }
    return kings[0] == 1 && kings[1] == 1;
}

bool read_records(const std::vector<std::string>& paths, std::vector<Record>& records) {
    for (const std::string& path : paths) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "orvel-train: cannot read %s\n", path.c_str());
            return false;
        }
        Record r;
        long long refused = 0;
        while (std::fread(&r, sizeof r, 1, f) == 1) {
            if (valid_record(r)) records.push_back(r);
            else ++refused;
        }
        std::fclose(f);
        if (refused) std::fprintf(stderr, "orvel-train: %s: %lld records that are no position left out\n", path.c_str(), refused);
    }
    return !records.empty();
}

void put_u32(std::FILE* f, uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put_i16(std::FILE* f, float v, float scale, int limit) {
    long q = std::lround(double(v) * scale);
    if (q > limit) q = limit;
    if (q < -limit) q = -limit;
    uint16_t u = uint16_t(int16_t(q));
    unsigned char b[2] = {uint8_t(u), uint8_t(u >> 8)};
    std::fwrite(b, 1, 2, f);
}

// The net quantised in the engine's format.
bool write_net(const std::vector<float>& net, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fwrite("ORVN", 1, 4, f);
    const uint32_t header[7] = {NNUE_FILE_VERSION, NNUE_INPUTS, NNUE_HIDDEN, NNUE_ACTIVATION_SCRELU,
                                NNUE_QA,           NNUE_QB,     NNUE_SCALE};
    for (uint32_t v : header) put_u32(f, v);
    for (size_t i = 0; i < size_t(NNUE_INPUTS) * H; ++i) put_i16(f, net[W1 + i], NNUE_QA, 32767);
    for (int i = 0; i < H; ++i) put_i16(f, net[B1 + i], NNUE_QA, 32767);
    for (int i = 0; i < 2 * H; ++i) put_i16(f, net[W2 + i], NNUE_QB, NNUE_OUTPUT_WEIGHT_LIMIT);
    put_i16(f, net[B2], float(NNUE_QA) * NNUE_QB, 32767);
    return std::fclose(f) == 0;
}

// A checkpoint: "ORVF", the hidden size, then the float parameters.
bool write_checkpoint(const std::vector<float>& net, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fwrite("ORVF", 1, 4, f);
    put_u32(f, H);
    std::fwrite(net.data(), sizeof(float), net.size(), f);
    return std::fclose(f) == 0;
}

bool read_checkpoint(std::vector<float>& net, const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char magic[4];
    unsigned char size[4];
    bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "ORVF", 4) == 0 && std::fread(size, 1, 4, f) == 4 &&
              (size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24) == H &&
              std::fread(net.data(), sizeof(float), net.size(), f) == net.size();
    std::fclose(f);
    return ok;
}

void initialise(std::vector<float>& net, uint64_t seed) {
    uint64_t random = seed ^ 0x6a09e667f3bcc909ULL;
    const float feature_range = 1.0f / std::sqrt(float(MAX_MEN));
    const float output_range = 1.0f / std::sqrt(float(2 * H));
    for (size_t i = 0; i < size_t(NNUE_INPUTS) * H; ++i) net[W1 + i] = (2 * uniform(random) - 1) * feature_range;
    for (int i = 0; i < H; ++i) net[B1 + i] = 0.5f * uniform(random) * feature_range;
    for (int i = 0; i < 2 * H; ++i) net[W2 + i] = (2 * uniform(random) - 1) * output_range;
    net[B2] = 0;
}

double batch_loss(const std::vector<float>& net, const std::vector<Record>& records, const std::vector<uint32_t>& order,
                  size_t begin, size_t end, const Settings& settings, std::vector<Worker>& workers, bool learn,
                  double* error = nullptr, uint64_t flip_seed = 0) {
    const size_t count = end - begin;
    const size_t threads = workers.size();
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; ++t) {
        if (learn) std::fill(workers[t].gradient.begin(), workers[t].gradient.end(), 0.0f);
        workers[t].loss = 0;
        workers[t].error = 0;
        size_t from = begin + count * t / threads;
        size_t to = begin + count * (t + 1) / threads;
        running.emplace_back(run_slice, std::cref(net), std::cref(records), std::cref(order), from, to,
                             settings.lambda, learn, flip_seed, std::ref(workers[t]));
    }
    double loss = 0;
    for (size_t t = 0; t < threads; ++t) {
        running[t].join();
        loss += workers[t].loss;
        if (error) *error += workers[t].error;
    }
    return loss;
}

int train(const Settings& settings) {
    std::vector<Record> records;
    if (!read_records(settings.data, records)) return 1;
    std::vector<float> net(PARAMETERS);
    if (settings.resume) {
        if (!read_checkpoint(net, settings.resume)) {
            std::fprintf(stderr, "orvel-train: %s is not a checkpoint of this shape\n", settings.resume);
            return 1;
        }
    } else {
        initialise(net, settings.seed);
    }
    // A fixed share of the positions, drawn by the seed, is kept apart to
    // measure the loss on positions never learned from.
    uint64_t random = settings.seed;
    std::vector<uint32_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[mix(random) % (i + 1)]);
    const size_t validation = records.size() / 50;
    const size_t training = records.size() - validation;
    std::vector<uint32_t> held_out(order.begin() + long(training), order.end());
    order.resize(training);
    std::printf("%zu positions: %zu to learn from, %zu held out\n", records.size(), training, validation);

    std::vector<Worker> workers(size_t(settings.threads));
    std::vector<float> moment(PARAMETERS), second(PARAMETERS);
    const float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
    long long step = 0;
    for (int epoch = 0; epoch < settings.epochs; ++epoch) {
        for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[mix(random) % (i + 1)]);
        const float lr = epoch >= settings.epochs - settings.epochs / 4 ? settings.lr * 0.1f : settings.lr;
        double loss = 0;
        // Which positions are seen mirrored this epoch (none without --mirror).
        const uint64_t flip_seed = settings.mirror ? (settings.seed + uint64_t(epoch) + 1) * 0xd1b54a32d192ed03ULL : 0;
        for (size_t begin = 0; begin < training; begin += size_t(settings.batch)) {
            size_t end = std::min(training, begin + size_t(settings.batch));
            loss += batch_loss(net, records, order, begin, end, settings, workers, true, nullptr, flip_seed);
            ++step;
            const float scale = 1.0f / float(end - begin);
            const float correction1 = 1.0f - std::pow(beta1, float(step));
            const float correction2 = 1.0f - std::pow(beta2, float(step));
            for (size_t i = 0; i < PARAMETERS; ++i) {
                float g = 0;
                for (const Worker& w : workers) g += w.gradient[i];
                g *= scale;
                if (g == 0 && i < B1 && moment[i] == 0) continue;
                moment[i] = beta1 * moment[i] + (1 - beta1) * g;
                second[i] = beta2 * second[i] + (1 - beta2) * g * g;
                float update = lr * (moment[i] / correction1) / (std::sqrt(second[i] / correction2) + epsilon);
                float bound = i >= W2 && i < B2 ? OUTPUT_WEIGHT_BOUND : FEATURE_WEIGHT_BOUND;
                float v = net[i] - update;
                net[i] = v > bound ? bound : v < -bound ? -bound : v;
            }
        }
        double error = 0;
        double held =
            validation ? batch_loss(net, records, held_out, 0, validation, settings, workers, false, &error) : 0;
        std::printf("epoch %d: loss %.6f, held out %.6f (off the search score by %.1f cp on average)\n", epoch + 1,
                    loss / double(training), validation ? held / double(validation) : 0.0,
                    validation ? error / double(validation) : 0.0);
        std::fflush(stdout);
        if (settings.checkpoint) write_checkpoint(net, settings.checkpoint);
    }
    if (!write_net(net, settings.out)) {
        std::fprintf(stderr, "orvel-train: cannot write %s\n", settings.out);
        return 1;
    }
    std::printf("net written to %s\n", settings.out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        if (!std::strcmp(name, "--data")) {
            std::string list = value;
            for (size_t start = 0; start <= list.size();) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                if (comma > start) settings.data.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (!std::strcmp(name, "--out")) settings.out = value;
        else if (!std::strcmp(name, "--checkpoint")) settings.checkpoint = value;
        else if (!std::strcmp(name, "--resume")) settings.resume = value;
        else if (!std::strcmp(name, "--quantise")) settings.quantise = value;
        else if (!std::strcmp(name, "--epochs")) settings.epochs = std::atoi(value);
        else if (!std::strcmp(name, "--batch")) settings.batch = std::atoi(value);
        else if (!std::strcmp(name, "--lr")) settings.lr = float(std::atof(value));
        else if (!std::strcmp(name, "--lambda")) settings.lambda = float(std::atof(value));
        else if (!std::strcmp(name, "--threads")) settings.threads = std::atoi(value);
        else if (!std::strcmp(name, "--seed")) settings.seed = std::strtoull(value, nullptr, 10);
        else if (!std::strcmp(name, "--mirror")) settings.mirror = std::atoi(value) != 0;
        else {
            std::fprintf(stderr, "orvel-train: unknown argument %s\n", name);
            return 2;
        }
    }
    if (settings.quantise && settings.out) {
        std::vector<float> net(PARAMETERS);
        if (!read_checkpoint(net, settings.quantise) || !write_net(net, settings.out)) {
            std::fprintf(stderr, "orvel-train: cannot turn %s into %s\n", settings.quantise, settings.out);
            return 1;
        }
        std::printf("net written to %s\n", settings.out);
        return 0;
    }
    if (settings.data.empty() || !settings.out || settings.epochs < 0 || settings.batch < 1 || settings.threads < 1) {
        std::fprintf(stderr,
                     "usage: orvel-train --data FILE[,FILE...] --out NET [--epochs E] [--batch B] [--lr RATE]\n"
                     "                   [--lambda L] [--threads T] [--seed S] [--checkpoint FILE] [--resume FILE]\n"
                     "                   [--mirror 1]\n"
                     "       orvel-train --quantise CHECKPOINT --out NET\n");
        return 2;
    }
    return train(settings);
}
