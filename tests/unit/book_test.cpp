// Opening book: Polyglot files written into a temporary working directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/keys.h"
#include "board/movegen.h"
#include "book/book.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "frontend/search_output.h"

namespace {

constexpr uint64_t START_KEY = 0x463b96181691fc9cULL;

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct RawEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

uint16_t book_move(const char* from, const char* to, int promotion = 0) {
    int f = (from[0] - 'a') + 8 * (from[1] - '1');
    int t = (to[0] - 'a') + 8 * (to[1] - '1');
    return uint16_t(t | f << 6 | promotion << 12);
}

void put_big_endian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xff));
}

std::string encode(const std::vector<RawEntry>& entries) {
    std::string out;
    for (const RawEntry& e : entries) {
        put_big_endian(out, e.key, 8);
        put_big_endian(out, e.move, 2);
        put_big_endian(out, e.weight, 2);
        put_big_endian(out, e.learn, 4);
    }
    return out;
}

void write_file(const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

void set_position(const char* fen) {
    std::string line = std::string("setboard ") + fen;
    ASSERT_TRUE(setup_position_quiet(line.c_str())) << fen;
}

// Runs probe_book with standard output sent to a file; returns what it printed.
std::string probe_output(int side, Move prev, Move& result) {
    std::fflush(stdout);
    char path[] = "/tmp/orvel-book-out-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    result = probe_book(side, prev);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    unlink(path);
    return text;
}

Move core(int from, int to, int piece, int new_piece, int captured) {
    return pack_move(from, to, to, piece, new_piece, captured, 0) & MOVE_CORE_MASK;
}

// Each test runs in a fresh temporary directory, where open_book looks.
class Book : public ::testing::Test {
protected:
    void SetUp() override {
        init_square_masks();
        ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        set_position(START_FEN);
    }
    void TearDown() override {
        close_book();
        unlink("book.bin");
        EXPECT_EQ(chdir(old_dir), 0);
        rmdir(dir);
    }
    void install(const std::string& bytes) {
        write_file("book.bin", bytes);
        open_book();
        ASSERT_NE(state.book_file, nullptr);
    }
    std::string probe(int side, Move prev, Move& result) { return probe_output(side, prev, result); }

    char old_dir[PATH_MAX] = {};
    char dir[32] = "/tmp/orvel-book-XXXXXX";
};

std::string no_such(uint64_t key) { return "# No Scuh Book-KEY: " + std::to_string(key) + "\n"; }

TEST_F(Book, ReadsEntriesBigEndianAndFailsOnAShortEntry) {
    std::string bytes;
    for (int i = 1; i <= 16; ++i) bytes.push_back(char(i));
    bytes += std::string("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\x80\x01\xff\xff\x80\x00\x00\x01", 16);
    bytes += std::string(15, '\x11');
    write_file("book.bin", bytes);
    std::FILE* f = std::fopen("book.bin", "rb");
    ASSERT_NE(f, nullptr);
    BookEntry e;
    ASSERT_TRUE(read_book_entry(f, e));
    EXPECT_EQ(e.key, 0x0102030405060708ULL);
    EXPECT_EQ(e.move, 0x090a);
    EXPECT_EQ(e.weight, 0x0b0c);
    EXPECT_EQ(e.learn, 0x0d0e0f10U);
    ASSERT_TRUE(read_book_entry(f, e));
    EXPECT_EQ(e.key, 0xfffefdfcfbfaf9f8ULL);
    EXPECT_EQ(e.move, 0x8001);
    EXPECT_EQ(e.weight, 0xffff);
    EXPECT_EQ(e.learn, 0x80000001U);
    EXPECT_FALSE(read_book_entry(f, e));  // 15 bytes left
    std::fclose(f);
}

// The binary search against a plain scan, for books of 1 to 9 entries with
// runs of equal keys, probed with every key and every key between.
TEST_F(Book, FindsTheFirstEntryNotBelowTheKey) {
    const uint64_t pattern[9] = {10, 20, 20, 30, 40, 40, 40, 50, 0xfffffffffffffff0ULL};
    for (int n = 1; n <= 9; ++n) {
        std::vector<RawEntry> entries;
        for (int i = 0; i < n; ++i) entries.push_back({pattern[i], uint16_t(i + 1), 1, 0});
        write_file("book.bin", encode(entries));
        std::FILE* f = std::fopen("book.bin", "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint64_t> probes = {0, 5, 0xffffffffffffffffULL};
        for (int i = 0; i < n; ++i) {
            probes.push_back(pattern[i]);
            probes.push_back(pattern[i] + 1);
        }
        for (uint64_t key : probes) {
            int expected = n - 1;  // the last entry when every key is below
            for (int i = 0; i < n; ++i) {
                if (pattern[i] >= key) {
                    expected = i;
                    break;
                }
            }
            BookEntry e = find_book_entry(f, key);
            EXPECT_EQ(e.move, expected + 1) << "entries " << n << " key " << key;
            EXPECT_EQ(e.key, pattern[expected]);
        }
        std::fclose(f);
    }
}

TEST_F(Book, FilesWithoutAWholeEntryMatchNoKey) {
    for (size_t size : {0, 1, 8, 15}) {
        write_file("book.bin", std::string(size, '\0'));
        std::FILE* f = std::fopen("book.bin", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(find_book_entry(f, 0).key, 1U) << size;
        EXPECT_EQ(find_book_entry(f, START_KEY).key, START_KEY + 1) << size;
        std::fclose(f);

        install(std::string(size, '\0'));
        Move result = 1;
        EXPECT_EQ(probe(WHITE, 0, result), no_such(START_KEY)) << size;
        EXPECT_EQ(result, 0U);
        close_book();
    }
}

TEST_F(Book, NoBookFile) {
    open_book();
    EXPECT_EQ(state.book_file, nullptr);
    Move result = 1;
    EXPECT_EQ(probe(WHITE, 0, result), "# no book.bin found\n");
    EXPECT_EQ(result, 0U);
}

TEST_F(Book, OneEntry) {
    install(encode({{START_KEY, book_move("e2", "e4"), 1, 0}}));
    Move result = 0;
    EXPECT_EQ(probe(WHITE, 0, result), "# Bookmove:move e2e4\n");
    EXPECT_EQ(result, core(12, 28, PAWN, PAWN, EMPTY));
    // The same position with black to move has another key.
    EXPECT_EQ(probe(BLACK, 0, result), no_such(START_KEY ^ POLYGLOT_RANDOM[RANDOM_TURN]));
    EXPECT_EQ(result, 0U);
}

TEST_F(Book, KeysBelowAndAboveEveryEntry) {
    const uint64_t below = START_KEY - 1000;
    const uint64_t above = START_KEY + 1000;
    // The position's key lies above every entry, then below every entry.
    for (uint64_t other : {below, above}) {
        install(encode({{other, book_move("d2", "d4"), 5, 0},
                        {other, book_move("c2", "c4"), 5, 0},
                        {other + 1, book_move("g1", "f3"), 5, 0}}));
        Move result = 1;
        EXPECT_EQ(probe(WHITE, 0, result), no_such(START_KEY));
        EXPECT_EQ(result, 0U);
        close_book();
    }
}

TEST_F(Book, HighestWeightIsPlayed) {
    const uint64_t other = START_KEY + 1;
    struct Case {
        uint16_t weights[3];
        const char* expected;
    };
    const Case cases[] = {
        {{10, 30, 20}, "# Bookmove:move d2d4\n"},
        {{30, 10, 20}, "# Bookmove:move e2e4\n"},
        {{10, 20, 30}, "# Bookmove:move g1f3\n"},
        {{65535, 1, 65534}, "# Bookmove:move e2e4\n"},
        {{0, 0, 1}, "# Bookmove:move g1f3\n"},
        // Equal top weights: the earlier entry of the file.
        {{20, 30, 30}, "# Bookmove:move d2d4\n"},
    };
    for (const Case& c : cases) {
        install(encode({{START_KEY - 1, book_move("a2", "a3"), 1000, 0},
                        {START_KEY, book_move("e2", "e4"), c.weights[0], 0},
                        {START_KEY, book_move("d2", "d4"), c.weights[1], 0},
                        {START_KEY, book_move("g1", "f3"), c.weights[2], 0},
                        {other, book_move("h2", "h3"), 1000, 0}}));
        Move result = 0;
        EXPECT_EQ(probe(WHITE, 0, result), c.expected);
        EXPECT_NE(result, 0U);
        close_book();
    }
}

TEST_F(Book, AllWeightsZeroGiveNoMoveAndNoLine) {
    install(encode({{START_KEY, book_move("e2", "e4"), 0, 0},
                    {START_KEY, book_move("d2", "d4"), 0, 0},
                    {START_KEY + 1, book_move("g1", "f3"), 9, 0}}));
    Move result = 1;
    EXPECT_EQ(probe(WHITE, 0, result), "");
    EXPECT_EQ(result, 0U);
}

// 101 entries of the key with rising weights: the 101st, heaviest, is not
// among the first 100 and so is never seen.
TEST_F(Book, OnlyTheFirstHundredEntriesOfAKeyCount) {
    std::vector<RawEntry> entries = {{START_KEY - 5, book_move("a2", "a4"), 9999, 0}};
    for (int i = 0; i < 101; ++i) {
        // Distinct moves from a1/b1 squares (no king, so nothing is read as castling).
        entries.push_back({START_KEY, uint16_t(i + 1), uint16_t(i < 100 ? i + 1 : 60000), 0});
    }
    entries.push_back({START_KEY + 5, book_move("h2", "h4"), 9999, 0});
    install(encode(entries));
    Move result = 0;
    probe(WHITE, 0, result);
    // Entry 100 is book move 100: to-square 100 & 63 = 36 (e5), from 1 (b1).
    EXPECT_EQ(move_from(result), 1);
    EXPECT_EQ(move_to(result), 36);

    // With exactly 100 entries of the key, all of them count.
    entries.erase(entries.begin() + 1);
    install(encode(entries));
    probe(WHITE, 0, result);
    EXPECT_EQ(move_from(result), 1);
    EXPECT_EQ(move_to(result), 101 & 63);
}

// Trailing bytes after the last whole entry are left out of every read.
TEST_F(Book, SizeNotAMultipleOfSixteen) {
    const uint64_t low = START_KEY - 7;
    std::vector<RawEntry> entries = {{low, book_move("a2", "a3"), 1, 0},
                                     {START_KEY, book_move("e2", "e4"), 5, 0}};
    for (int extra : {1, 7, 8, 15}) {
        // The tail starts like another entry of the key with a heavier move.
        std::string tail = encode({{START_KEY, book_move("d2", "d4"), 9, 0}}).substr(0, size_t(extra));
        install(encode(entries) + tail);
        Move result = 0;
        EXPECT_EQ(probe(WHITE, 0, result), "# Bookmove:move e2e4\n") << extra;
        EXPECT_EQ(find_book_entry(state.book_file, low).move, book_move("a2", "a3"));
        EXPECT_EQ(find_book_entry(state.book_file, START_KEY + 1).move, book_move("e2", "e4"));
        close_book();
    }
}

// Castling is written as the king taking its own rook.
TEST_F(Book, CastlingMovesBecomeTheKingsTwoSquareMove) {
    struct Case {
        const char* fen;
        int side;
        const char* from;
        const char* rook;
        const char* text;
        int to;
    };
    const Case cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", WHITE, "e1", "h1", "e1g1", 6},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", WHITE, "e1", "a1", "e1c1", 2},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", BLACK, "e8", "h8", "e8g8", 62},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", BLACK, "e8", "a8", "e8c8", 58},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        uint64_t key = compute_key(game_board, c.side, 0);
        install(encode({{key, book_move(c.from, c.rook), 7, 0}}));
        Move result = 0;
        EXPECT_EQ(probe(c.side, 0, result), std::string("# Bookmove:move ") + c.text + "\n");
        int from = c.side == WHITE ? 4 : 60;
        EXPECT_EQ(result, core(from, c.to, KING, KING, EMPTY)) << c.text;
        close_book();
    }
}

TEST_F(Book, ConversionOfCapturesPromotionsAndEnPassant) {
    set_position("r3k3/1P2p3/8/3pP3/8/8/8/4K2R w K d6 0 1");
    struct Case {
        uint16_t book;
        Move expected;
    };
    const Case cases[] = {
        {0, 0},
        {book_move("b7", "b8", 4), core(49, 57, PAWN, QUEEN, EMPTY)},
        {book_move("b7", "b8", 1), core(49, 57, PAWN, KNIGHT, EMPTY)},
        {book_move("b7", "b8", 2), core(49, 57, PAWN, BISHOP, EMPTY)},
        {book_move("b7", "a8", 3), core(49, 56, PAWN, ROOK, ROOK)},
        {book_move("b7", "b8", 5), core(49, 57, PAWN, EMPTY, EMPTY)},
        // A promotion field on another man is not a promotion.
        {book_move("h1", "h8", 4), core(7, 63, ROOK, ROOK, EMPTY)},
        // En passant: the pawn taken stands behind the target, as the
        // generator builds the move.
        {book_move("e5", "d6"), pack_move(36, 43, 35, PAWN, PAWN, PAWN, 0)},
        // A pawn's straight step and a capture on the target are as before.
        {book_move("e5", "e6"), core(36, 44, PAWN, PAWN, EMPTY)},
        // A king move of one square, and one the king cannot make.
        {book_move("e1", "f1"), core(4, 5, KING, KING, EMPTY)},
        {book_move("e1", "h4"), core(4, 31, KING, KING, EMPTY)},
    };
    for (const Case& c : cases) EXPECT_EQ(book_move_to_move(c.book) & MOVE_CORE_MASK, c.expected) << c.book;
    EXPECT_EQ(move_castle_before(book_move_to_move(book_move("h1", "h8"))), int(CASTLE_WHITE_SHORT));

    uint64_t key = compute_key(game_board, WHITE, 0);
    install(encode({{key, book_move("b7", "b8", 4), 3, 0}}));
    Move result = 0;
    EXPECT_EQ(probe(WHITE, 0, result), "# Bookmove:move b7b8q\n");
    EXPECT_EQ(result, core(49, 57, PAWN, QUEEN, EMPTY));
}

// The probe computes the key from the position and the previous move; the
// key word of the board plays no part.
TEST_F(Book, KeyComesFromThePositionAndThePreviousMove) {
    // 1. e4 d5 2. e5 f5: the f5 double step beside the e5 pawn puts the
    // en passant file into the key.
    const uint64_t key = 0x22a48b5a8e47ff78ULL;
    set_position("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3");
    Move f7f5 = pack_move(53, 37, 37, PAWN, PAWN, EMPTY, game_board[CASTLE_WORD]);
    ASSERT_EQ(compute_key(game_board, WHITE, f7f5), key);
    install(encode({{key, book_move("e5", "f6"), 4, 0}}));
    game_board[KEY_WORD] = 12345;
    Move result = 0;
    EXPECT_EQ(probe(WHITE, f7f5, result), "# Bookmove:move e5f6\n");
    EXPECT_EQ(result, pack_move(36, 45, 37, PAWN, PAWN, PAWN, 0));
    // It is the generator's en passant move, so the root plays it.
    Move list[MAX_MOVES];
    int n = gen_legal_moves(game_board, game_squares, list, WHITE, f7f5);
    int matches = 0;
    for (int i = 0; i < n; ++i) matches += (list[i] & MOVE_CORE_MASK) == result;
    EXPECT_EQ(matches, 1);
    uint64_t without = compute_key(game_board, WHITE, 0);
    EXPECT_EQ(probe(WHITE, 0, result), no_such(without));
    EXPECT_EQ(result, 0U);
}

TEST_F(Book, OpenAndCloseAgain) {
    install(encode({{START_KEY, book_move("e2", "e4"), 1, 0}}));
    open_book();  // reopening keeps a single open file
    ASSERT_NE(state.book_file, nullptr);
    close_book();
    EXPECT_EQ(state.book_file, nullptr);
    close_book();
    Move result = 1;
    EXPECT_EQ(probe(WHITE, 0, result), "# no book.bin found\n");
}

}  // namespace
