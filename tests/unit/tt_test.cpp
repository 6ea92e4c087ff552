// The transposition table: sizes, the "memory" command, probe and store.
#include <sys/resource.h>

#include <cstdlib>

#include "search/choose_search.h"
#include "search_test_support.h"

namespace {

using search_test::SearchFixture;

class TtTest : public SearchFixture {
protected:
    void TearDown() override {
        set_search_memory(DEFAULT_MEMORY_MB);
        SearchFixture::TearDown();
    }
};

// The key's top bits choose the slot: with 2^21 entries the shift is 43, which leaves 21 bits. The
// mask works only because the entry count is a power of two.
uint64_t slot_of(uint64_t key) { return (key >> tt_shift) & uint64_t(tt_entries - 1); }

// A key in the same slot as `key` but different from it.
uint64_t same_slot_key(uint64_t key) { return key ^ 1; }

TEST(TtSize, ExponentFollowsTheRequestRoundedOrRoundedDown) {
    struct Case {
        int megabytes;
        int rounded;
        int rounded_down;
    };
    // The exponents follow 32768 entries per megabyte: 45 MB gives about 2^20.49, rounded to 20,
    // while 46 MB gives about 2^20.52, rounded to 21 but cut to 20.
    const Case cases[] = {
        {1, 15, 15}, {45, 20, 20}, {46, 21, 20}, {64, 21, 21}, {100, 22, 21}, {1024, 25, 25}, {2047, 26, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tt_size_exponent(c.megabytes, false), c.rounded) << c.megabytes;
        EXPECT_EQ(tt_size_exponent(c.megabytes, true), c.rounded_down) << c.megabytes;
    }
}

TEST_F(TtTest, MemoryCommandSetsTheSizeAndKeepsItForValuesOutOfRange) {
    struct Case {
        int megabytes;
        int expected_mb;
    };
    // Each case follows the one before: out-of-range values keep the size.
    const Case cases[] = {{64, 64}, {100, 100}, {0, 100}, {45, 45}, {-5, 45}, {MAX_MEMORY_MB + 1, 45}, {1, 1}};
    for (const Case& c : cases) {
        const bool in_range = c.megabytes >= 1 && c.megabytes <= MAX_MEMORY_MB;
        const int result = set_search_memory(c.megabytes);
        EXPECT_EQ(result == TT_OUT_OF_RANGE, !in_range) << c.megabytes;
        EXPECT_NE(result, TT_REFUSED) << c.megabytes;
        int b = tt_size_exponent(c.expected_mb, DROP_FRACTIONS);
        EXPECT_EQ(state.memory_mb, c.expected_mb) << c.megabytes;
        EXPECT_EQ(tt_entries, 1 << b) << c.megabytes;
        EXPECT_EQ(tt_shift, 64 - b) << c.megabytes;
        ASSERT_NE(tt_table, nullptr);
    }
    // 64-bit build values of the sizes table.
    if (!DROP_FRACTIONS) {
        set_search_memory(64);
        EXPECT_EQ(tt_entries, 2097152);
        EXPECT_EQ(tt_shift, 43);
        set_search_memory(100);
        EXPECT_EQ(tt_entries, 4194304);
        set_search_memory(45);
        EXPECT_EQ(tt_entries, 1048576);
        EXPECT_EQ(tt_shift, 44);
    }
}

TEST_F(TtTest, RebuildingEmptiesTheTableAndTheOrderingTables) {
    tt_store(0x123456789abcdefULL, 0x1234, 10, BOUND_EXACT, 3, 5);
    counter_moves[12][28] = 0x777;
    killer_moves[5][0] = 0x999;
    killer_moves[KILLER_CLEAR_PLIES][1] = 0x555;
    reset_search_memory();  // same size as before, as "new" and "setboard" rebuild it
    EXPECT_EQ(tt_probe(0x123456789abcdefULL), nullptr);
    EXPECT_EQ(counter_moves[12][28], 0u);
    EXPECT_EQ(killer_moves[5][0], 0u);
    EXPECT_EQ(killer_moves[KILLER_CLEAR_PLIES][1], 0x555u);
    killer_moves[KILLER_CLEAR_PLIES][1] = 0;
}

TEST_F(TtTest, MemoryWithTheTablesSizeKeepsItsEntriesAnyOtherRequestEmptiesIt) {
    const uint64_t key = 0x123456789abcdefULL;
    struct Case {
        int megabytes;
        bool kept;
    };
    // Each case follows the one before; 0 and MAX_MEMORY_MB + 1 are out of range.
    const Case cases[] = {{64, true}, {64, true}, {32, false}, {32, true}, {0, false}, {MAX_MEMORY_MB + 1, false},
                          {64, false}};
    set_search_memory(64);
    for (const Case& c : cases) {
        tt_store(key, 0x1234, 10, BOUND_EXACT, 3, 5);
        counter_moves[12][28] = 0x777;
        EXPECT_EQ(tt_keeps_table(c.megabytes), c.kept) << c.megabytes;
        set_search_memory(c.megabytes);
        EXPECT_EQ(tt_probe(key) != nullptr, c.kept) << c.megabytes;
        EXPECT_EQ(counter_moves[12][28], c.kept ? 0x777u : 0u) << c.megabytes;
    }
    counter_moves[12][28] = 0;
}

TEST_F(TtTest, ClearedEntryOfKeyZeroCanNeitherCutNorGiveAMove) {
    // A cleared slot holds key 0, so this probe matches it and returns an entry instead of null.
    const TtEntry* e = tt_probe(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound, BOUND_UPPER);
    EXPECT_EQ(e->depth, 0);
    EXPECT_EQ(e->score, 0);
    EXPECT_EQ(e->move, 0u);
}

TEST_F(TtTest, ProbeFindsOnlyTheStoredKey) {
    const uint64_t key = 0xfedcba9876543210ULL;
    // Castling rights 15 and order score 1234 are set so that the check below can show both being
    // stripped.
    Move m = set_order_score(pack_move(12, 28, 28, PAWN, PAWN, EMPTY, 15), 1234);
    tt_store(key, m, -77, BOUND_LOWER, 6, 17);
    const TtEntry* e = tt_probe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->move, m & MOVE_CORE_MASK);  // no castling rights, no order score
    EXPECT_EQ(e->score, -77);
    EXPECT_EQ(e->bound, BOUND_LOWER);
    EXPECT_EQ(e->depth, 6);
    EXPECT_EQ(e->stored_ply, 17);
    EXPECT_EQ(tt_table[slot_of(key)].key, key);
    // The probe reaches the filled slot and must reject it on bit 0 of the key alone.
    EXPECT_EQ(tt_probe(same_slot_key(key)), nullptr);
}

TEST_F(TtTest, LaterStoreReplacesADeeperEntryInTheSameSlot) {
    const uint64_t first = 0x8000000000000005ULL;
    const uint64_t second = same_slot_key(first);
    ASSERT_EQ(slot_of(first), slot_of(second));
    tt_store(first, 0x111, 300, BOUND_EXACT, 20, 1);
    // Depth 1 with an upper bound evicts depth 20 with an exact score: neither depth nor bound
    // protects an entry.
    tt_store(second, 0x222, -5, BOUND_UPPER, 1, 2);
    EXPECT_EQ(tt_probe(first), nullptr);
    const TtEntry* e = tt_probe(second);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->depth, 1);
    EXPECT_EQ(e->move, 0x222u);
}

TEST_F(TtTest, StoresAreDroppedWhileTheSearchIsStopped) {
    const uint64_t key = 0x0123456789abcdefULL;
    tt_store(key, 0x333, 40, BOUND_EXACT, 4, 3);
    state.stop_search = 1;
    tt_store(key, 0x444, -40, BOUND_LOWER, 9, 8);
    // The drop must cover a key that would evict the entry as well as an update of the same key.
    tt_store(same_slot_key(key), 0x555, 0, BOUND_UPPER, 2, 8);
    state.stop_search = 0;
    const TtEntry* e = tt_probe(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, 0x333u);
    EXPECT_EQ(e->score, 40);
    EXPECT_EQ(e->depth, 4);
}

TEST_F(TtTest, DepthsAboveTheFieldAreStoredAsTheLargestItHolds) {
    struct Case {
        int depth;
        int stored;
    };
    const Case cases[] = {{127, 127}, {128, 127}, {200, 127}, {1000, 127}, {0, 0}};
    for (const Case& c : cases) {
        tt_store(42, 0, 0, BOUND_EXACT, c.depth, 0);
        ASSERT_NE(tt_probe(42), nullptr);
        EXPECT_EQ(tt_probe(42)->depth, c.stored) << c.depth;
    }
}

// The 64-bit build takes sizes above 2047 MB; none can be larger than the
// machine's memory (the largest one may ask for is 32 TiB).
TEST_F(TtTest, SizesAboveTheMachinesMemoryAreRefusedAndTheOldTableStays) {
    const uint64_t key = 0x123456789abcdefULL;
    tt_set_memory(64);
    tt_store(key, 0x1234, 10, BOUND_EXACT, 3, 5);
    const TtSlot* before = tt_table;
    EXPECT_EQ(tt_megabytes_for(MAX_MEMORY_MB), DROP_FRACTIONS ? 1024 : int64_t(MAX_MEMORY_MB));
    EXPECT_EQ(tt_set_memory(MAX_MEMORY_MB), TT_REFUSED);
    EXPECT_EQ(tt_table, before);
    EXPECT_EQ(state.memory_mb, 64);
    EXPECT_EQ(tt_megabytes(), 64);
    EXPECT_NE(tt_probe(key), nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr rlim_t ADDRESS_LIMIT = rlim_t(768) << 20;

// Runs in a death-test child: caps the address space and exits 0 when
// `body` returned true.
[[noreturn]] void under_a_cap(bool (*body)()) {
    rlimit limit{ADDRESS_LIMIT, ADDRESS_LIMIT};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    std::_Exit(body() ? 0 : 1);
}

// A request the heap cannot meet is refused: the old table stays, with its
// size and its entries.
bool refused_with_the_old_table() {
    const uint64_t key = 0x123456789abcdefULL;
    tt_set_memory(64);
    tt_store(key, 0x1234, 10, BOUND_EXACT, 3, 5);
    const TtSlot* before = tt_table;
    const bool refused = tt_set_memory(2047) == TT_REFUSED;
    const bool kept = tt_table == before && tt_entries == (1 << 21) && state.memory_mb == 64 && tt_probe(key) != nullptr;
    // A size that fits is still taken.
    const bool smaller = tt_set_memory(256) == TT_SET && tt_megabytes() == 256 && state.memory_mb == 256;
    return refused && kept && smaller;
}

// With no table to keep (at start), a request the heap cannot meet is
// halved until it fits; the engine never runs without a table.
bool first_table_halved() {
    tt_free();
    state.memory_mb = 2047;
    tt_init();
    bool fits = tt_table != nullptr && uint64_t(tt_entries) * sizeof(TtSlot) < ADDRESS_LIMIT;
    bool halved = tt_entries < (1 << 26) && tt_entries >= (1 << 20) &&
                  tt_shift == 64 - std::countr_zero(uint64_t(tt_entries));
    bool usable = tt_probe(0) != nullptr && tt_probe(0)->bound == BOUND_UPPER;
    return fits && halved && usable && state.memory_mb == 2047;
}

TEST(TtAllocation, RequestThatCannotBeMetIsRefusedAndTheOldTableStays) {
    EXPECT_EXIT(under_a_cap(refused_with_the_old_table), ::testing::ExitedWithCode(0), "");
}

TEST(TtAllocation, FirstTableThatCannotBeMetIsHalvedUntilItFits) {
    EXPECT_EXIT(under_a_cap(first_table_halved), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
