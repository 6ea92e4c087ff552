// The transposition table: one heap array of 32-byte entries, one entry per
// slot, always replaced, indexed by the top bits of the position key.
#include "search/tt.h"

#include <cmath>
#include <cstdlib>

#include "frontend/engine_state.h"
#include "search/ordering.h"

constexpr int MIN_MEMORY_MB = 1;
constexpr int MAX_MEMORY_MB = 2047;

TtEntry* tt_table = nullptr;
int tt_entries = 1 << 21;
int tt_shift = 43;

// Used only if the heap cannot give even the smallest table, so that the
// search always has a table to probe.
static TtEntry fallback_table[2];

int tt_size_exponent(int megabytes, bool round_down) {
    if (megabytes < MIN_MEMORY_MB || megabytes > MAX_MEMORY_MB) megabytes = DEFAULT_MEMORY_MB;
    // Megabytes to bytes in 32 bits (2047 MB still fits), widened, then
    // divided by the entry size.
    int64_t n = int64_t(int32_t(megabytes * (1 << 20))) >> 5;
    if (round_down) return int(std::floor(std::log2(double(n))));
    return int(std::lround(std::log2f(float(n))));
}

void tt_free() {
    if (tt_table != fallback_table) std::free(tt_table);
    tt_table = nullptr;
}

static void clear_table() {
    for (int i = 0; i < tt_entries; i++) {
        TtEntry& e = tt_table[i];
        e.key = 0;
        e.move = 0;
        e.score = 0;
        e.bound = BOUND_UPPER;
        e.depth = 0;
        e.stored_ply = 0;
        e.unused = 0;
        e.padding = 0;
    }
}

void tt_init() {
    tt_free();
    int b = tt_size_exponent(state.memory_mb, DROP_FRACTIONS);
    // A request the heap cannot meet is halved until it can.
    for (; b >= 1; b--) {
        tt_table = static_cast<TtEntry*>(std::malloc(size_t(1) << b << 5));
        if (tt_table) break;
    }
    if (!tt_table) {
        tt_table = fallback_table;
        b = 1;
    }
    tt_entries = 1 << b;
    tt_shift = 64 - b;
    clear_table();
    clear_ordering_tables();
}

void tt_set_memory(int megabytes) {
    if (megabytes >= MIN_MEMORY_MB && megabytes <= MAX_MEMORY_MB) state.memory_mb = megabytes;
    tt_init();
}

const TtEntry* tt_probe(uint64_t key) {
    const TtEntry* e = &tt_table[(key >> tt_shift) & uint64_t(tt_entries - 1)];
    return e->key == key ? e : nullptr;
}

void tt_store(uint64_t key, Move move, int score, int bound, int depth, int ply) {
    if (state.stop_search) return;
    if (depth > 127) depth = 127;
    if (depth < -128) depth = -128;
    TtEntry& e = tt_table[(key >> tt_shift) & uint64_t(tt_entries - 1)];
    e.key = key;
    e.move = move & MOVE_CORE_MASK;
    e.score = int16_t(score);
    e.bound = int8_t(bound);
    e.depth = int8_t(depth);
    e.stored_ply = ply;
    e.unused = 0;
}
