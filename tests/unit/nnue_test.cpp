// The evaluation net: the accumulator updated move by move against a fresh
// refresh, on every instruction set; the same scores on every one; net
// files that are missing, short or of another shape refused.
#include "eval/nnue/accumulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/nnue/network.h"
#include "test_support.h"

namespace {

// A net of seeded random weights, large enough that the sums leave the
// activation's range both ways, so that every path's clamping shows.
void fill_random_net(Network& net, uint64_t seed) {
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (auto& column : net.feature_weights)
        for (int16_t& w : column) w = int16_t(int(next() % 241) - 120);
    for (int16_t& b : net.hidden_bias) b = int16_t(int(next() % 301) - 50);
    for (auto& half : net.output_weights)
        for (int16_t& w : half) w = int16_t(int(next() % 255) - 127);
    net.output_bias = int16_t(int(next() % 2001) - 1000);
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_tables();
        saved_path = nnue_simd_path;
        fill_random_net(nnue_network, 20261225);
    }
    void TearDown() override {
        nnue_simd_path = saved_path;
        nnue_use_builtin();
    }
    int saved_path = 0;
};

std::vector<int> available_paths() {
    std::vector<int> paths;
    for (int p = 0; p < NNUE_PATH_COUNT; ++p)
        if (nnue_path_available(p)) paths.push_back(p);
    return paths;
}

bool same_sums(const Accumulator& a, const Accumulator& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Positions whose moves include every kind the update must know: captures,
// both castlings of both sides, en passant (with its double step as the
// previous move), promotions with and without capture, under-promotions.
struct NetCase {
    const char* fen;
    const char* prev;  // the double step before the position, or ""
};

const NetCase NET_CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", ""},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "f7f5"},
    {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3", "d2d4"},
    {"1n2k2r/P5P1/8/8/8/8/1p4p1/R3K1N1 w Qk - 0 1", ""},
    {"1n2k2r/P5P1/8/8/8/8/1p4p1/R3K1N1 b Qk - 0 1", ""},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
};

Move previous_move(const char* text) {
    if (!*text) return 0;
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return pack_move(from, to, to, PAWN, PAWN, EMPTY, 0);
}

// Every legal move of every case, and a seeded random game from each, on
// every path: the updated sums equal a refresh after each move, and taking
// the moves back returns the sums of the start.
TEST_F(NetTest, UpdatedSumsEqualRefreshAfterEveryMove) {
    for (int path : available_paths()) {
        nnue_simd_path = path;
        for (const NetCase& c : NET_CASES) {
            set_fen(c.fen);
            Board board = game_board;
            Squares squares = game_squares;
            int side = state.side_to_move;
            Move prev = previous_move(c.prev);
            Accumulator root;
            nnue_refresh(root, board);

            Move list[MAX_MOVES];
            int n = gen_legal_moves(board, squares, list, side, prev);
            ASSERT_GT(n, 0) << c.fen;
            for (int i = 0; i < n; ++i) {
                uint64_t key = board[KEY_WORD];
                Accumulator after, fresh;
                nnue_update(root, after, list[i], side);
                make_move(board, squares, list[i], side, 1, prev);
                nnue_refresh(fresh, board);
                ASSERT_TRUE(same_sums(after, fresh)) << nnue_path_name(path) << " " << c.fen << " move " << i;
                unmake_move(board, squares, list[i], side, 1, key);
                nnue_undo(after, list[i], side);
                ASSERT_TRUE(same_sums(after, root)) << nnue_path_name(path) << " " << c.fen << " undo " << i;
            }

            // A random game of up to 120 plies, updated in place.
            uint64_t random = 12345;
            Accumulator acc = root;
            std::vector<Move> played;
            std::vector<uint64_t> keys;
            for (int ply = 0; ply < 120; ++ply) {
                n = gen_legal_moves(board, squares, list, side, prev);
                if (n == 0) break;
                random = random * 6364136223846793005ULL + 1442695040888963407ULL;
                Move m = list[(random >> 33) % uint64_t(n)];
                keys.push_back(board[KEY_WORD]);
                make_move(board, squares, m, side, 1, prev);
                nnue_update(acc, acc, m, side);
                Accumulator fresh;
                nnue_refresh(fresh, board);
                ASSERT_TRUE(same_sums(acc, fresh)) << nnue_path_name(path) << " " << c.fen << " ply " << ply;
                played.push_back(m);
                prev = m;
                side = !side;
            }
            for (size_t i = played.size(); i-- > 0;) {
                side = !side;
                unmake_move(board, squares, played[i], side, 1, keys[i]);
                nnue_undo(acc, played[i], side);
            }
            EXPECT_TRUE(same_sums(acc, root)) << nnue_path_name(path) << " " << c.fen;
        }
    }
}

// The scalar path's scores, sums and outputs, are those of every other.
TEST_F(NetTest, EveryPathGivesTheSameScores) {
    for (const NetCase& c : NET_CASES) {
        set_fen(c.fen);
        int scores[2] = {};
        for (int path : available_paths()) {
            nnue_simd_path = path;
            Accumulator acc;
            nnue_refresh(acc, game_board);
            for (int side = 0; side < 2; ++side) {
                int score = nnue_evaluate(acc, side);
                if (path == NNUE_PATH_SCALAR) scores[side] = score;
                EXPECT_EQ(score, scores[side]) << nnue_path_name(path) << " " << c.fen;
            }
        }
    }
    // The 64-bit build has SSE2 at least.
    EXPECT_TRUE(nnue_path_available(NNUE_PATH_SSE2));
}

// The net's weights as a net file's bytes.
std::vector<unsigned char> net_file(const Network& net) {
    std::vector<unsigned char> bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto i16 = [&bytes](int16_t v) {
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    };
    for (char c : std::string("ORVN")) bytes.push_back(uint8_t(c));
    for (uint32_t v : {uint32_t(NNUE_FILE_VERSION), uint32_t(NNUE_INPUTS), uint32_t(NNUE_HIDDEN),
                       uint32_t(NNUE_ACTIVATION_SCRELU), uint32_t(NNUE_QA), uint32_t(NNUE_QB), uint32_t(NNUE_SCALE)})
        u32(v);
    for (const auto& column : net.feature_weights)
        for (int16_t w : column) i16(w);
    for (int16_t b : net.hidden_bias) i16(b);
    for (const auto& half : net.output_weights)
        for (int16_t w : half) i16(w);
    i16(net.output_bias);
    return bytes;
}

std::string write_file(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string path = ::testing::TempDir() + "orvel_nnue_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A good file loads; each bad one is refused with its reason and the net
// in use stays, byte for byte.
TEST_F(NetTest, NetFilesAreCheckedBeforeUse) {
    static Network other;
    fill_random_net(other, 99);
    const std::vector<unsigned char> good = net_file(other);
    ASSERT_EQ(good.size(), NNUE_FILE_BYTES);

    std::vector<unsigned char> wider = good;
    wider[12] = 0;  // hidden size 256 -> 0
    wider[13] = 2;  // 512
    std::vector<unsigned char> version = good;
    version[4] = 2;
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    std::vector<unsigned char> big_weight = good;
    // The first output weight, past its bound.
    size_t first_output = NNUE_HEADER_BYTES + 2 * (size_t(NNUE_INPUTS) * NNUE_HIDDEN + NNUE_HIDDEN);
    big_weight[first_output] = 200;
    big_weight[first_output + 1] = 0;

    struct Bad {
        const char* name;
        std::vector<unsigned char> bytes;
        int code;
        const char* says;
    };
    const Bad bad[] = {
        {"empty", {}, NNUE_LOAD_SHORT, "too short"},
        {"short", std::vector<unsigned char>(good.begin(), good.begin() + 1000), NNUE_LOAD_SHORT, "too short"},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 32), NNUE_LOAD_SHORT, "too short"},
        {"wider", wider, NNUE_LOAD_SHAPE, "not a net of this engine's shape"},
        {"version", version, NNUE_LOAD_SHAPE, "not a net of this engine's shape"},
        {"longer", longer, NNUE_LOAD_SHAPE, "not a net of this engine's shape"},
        {"big weight", big_weight, NNUE_LOAD_SHAPE, "not a net of this engine's shape"},
        {"text", std::vector<unsigned char>(5000, 'x'), NNUE_LOAD_SHAPE, "not a net of this engine's shape"},
    };
    static Network before;
    before = nnue_network;
    char message[512];
    for (const Bad& b : bad) {
        std::string path = write_file(b.name, b.bytes);
        EXPECT_EQ(nnue_load_file(path.c_str(), message, sizeof message), b.code) << b.name;
        EXPECT_NE(std::strstr(message, b.says), nullptr) << b.name << ": " << message;
        EXPECT_NE(std::strstr(message, "keeping the net in use"), nullptr) << message;
        EXPECT_EQ(std::memcmp(&before, &nnue_network, sizeof before), 0) << b.name;
        std::remove(path.c_str());
    }
    EXPECT_EQ(nnue_load_file("/no/such/net.nnue", message, sizeof message), NNUE_LOAD_MISSING);
    EXPECT_NE(std::strstr(message, "not found"), nullptr) << message;
    EXPECT_EQ(std::memcmp(&before, &nnue_network, sizeof before), 0);

    std::string path = write_file("good", good);
    EXPECT_EQ(nnue_load_file(path.c_str(), message, sizeof message), NNUE_LOAD_OK) << message;
    EXPECT_TRUE(nnue_from_file());
    EXPECT_EQ(std::memcmp(&other, &nnue_network, sizeof other), 0);
    std::remove(path.c_str());
    nnue_use_builtin();
    EXPECT_FALSE(nnue_from_file());
}

}  // namespace
