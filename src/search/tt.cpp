// The transposition table: one heap array of 32-byte entries indexed by the
// top bits of the position key; the frozen search replaces the key's slot,
// the default search works on buckets of two.
#include "search/tt.h"

#include <atomic>
#include <cmath>
#include <new>

#include "frontend/engine_state.h"
#include "platform/physical_memory.h"
#include "search/search_threads.h"

constexpr int MIN_MEMORY_MB = 1;
// Two entries to a cache line: no entry straddles two lines.
constexpr size_t TABLE_ALIGNMENT = 64;

TtSlot* tt_table = nullptr;
int64_t tt_entries = 1 << 21;
int tt_shift = 43;

// Used only if the heap cannot give even the smallest table, so that the
// search always has a table to probe.
alignas(TABLE_ALIGNMENT) static TtSlot fallback_table[2];

int tt_size_exponent(int megabytes, bool round_down) {
    if (megabytes < MIN_MEMORY_MB || megabytes > MAX_MEMORY_MB) megabytes = DEFAULT_MEMORY_MB;
    // Megabytes to bytes, divided by the entry size.
    const int64_t n = int64_t(megabytes) << 20 >> 5;
    if (round_down) return int(std::floor(std::log2(double(n))));
    return int(std::lround(std::log2f(float(n))));
}

void tt_free() {
    stop_helper_threads();
    if (tt_table != fallback_table) ::operator delete(tt_table, std::align_val_t(TABLE_ALIGNMENT));
    tt_table = nullptr;
}

static inline uint64_t pack_data(int score, int bound, int depth, int ply) {
    return uint64_t(uint16_t(score)) | uint64_t(uint8_t(bound)) << 16 | uint64_t(uint8_t(depth)) << 24 |
           uint64_t(uint32_t(ply)) << 32;
}

// No helper runs while the table is cleared, so plain writes do.
static void clear_table() {
    const uint64_t data = pack_data(0, BOUND_UPPER, 0, 0);
    for (int64_t i = 0; i < tt_entries; i++) {
        TtSlot& e = tt_table[i];
        e.key = 0;
        e.move = 0;
        e.data = data;
        e.check = data;
    }
}

// A table of 2^b entries from the heap, or nullptr when it cannot give one.
static TtSlot* allocate_table(int b) {
    return static_cast<TtSlot*>(::operator new(size_t(1) << b << 5, std::align_val_t(TABLE_ALIGNMENT), std::nothrow));
}

// Puts the table of 2^b entries in use, cleared.
static void use_table(TtSlot* table, int b) {
    tt_table = table;
    tt_entries = int64_t(1) << b;
    tt_shift = 64 - b;
    clear_table();
}

void tt_init() {
    int b = tt_size_exponent(state.memory_mb, DROP_FRACTIONS);
    // A table of the size asked for is kept and only cleared.
    stop_helper_threads();
    if (tt_table != nullptr && tt_table != fallback_table && tt_entries == int64_t(1) << b) {
        clear_table();
        return;
    }
    tt_free();
    // Without a table to keep (at start), a request the heap cannot meet is
    // halved until it can.
    TtSlot* table = nullptr;
    while (b >= 1 && (table = allocate_table(b)) == nullptr) --b;
    if (table) {
        use_table(table, b);
    } else {
        use_table(fallback_table, 1);
    }
}

bool tt_keeps_table(int megabytes) {
    return megabytes >= MIN_MEMORY_MB && megabytes <= MAX_MEMORY_MB && tt_table != nullptr &&
           tt_table != fallback_table && tt_entries == int64_t(1) << tt_size_exponent(megabytes, DROP_FRACTIONS);
}

int64_t tt_megabytes() { return tt_entries * TT_ENTRY_BYTES >> 20; }

int64_t tt_megabytes_for(int megabytes) {
    return (int64_t(1) << tt_size_exponent(megabytes, DROP_FRACTIONS)) * TT_ENTRY_BYTES >> 20;
}

int tt_set_memory(int megabytes) {
    if (megabytes < MIN_MEMORY_MB || megabytes > MAX_MEMORY_MB) {
        tt_init();
        return TT_OUT_OF_RANGE;
    }
    if (tt_keeps_table(megabytes)) {
        state.memory_mb = megabytes;
        return TT_KEPT;
    }
    // The new table is had before the old one goes, so that a refusal
    // leaves the old one as it was. One larger than the machine's memory
    // is refused at once: the system may promise it and fail when it is
    // written.
    const int b = tt_size_exponent(megabytes, DROP_FRACTIONS);
    const uint64_t machine = physical_memory_bytes();
    if (machine != 0 && uint64_t(tt_megabytes_for(megabytes)) << 20 > machine) return TT_REFUSED;
    stop_helper_threads();
    TtSlot* table = allocate_table(b);
    if (!table) return TT_REFUSED;
    tt_free();
    state.memory_mb = megabytes;
    use_table(table, b);
    return TT_SET;
}

static inline uint64_t load_word(uint64_t& word) {
    return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}

static inline void store_word(uint64_t& word, uint64_t value) {
    std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

// The slot's entry when it holds the key and agrees with its check word.
static inline bool read_slot(TtSlot& e, uint64_t key, TtEntry& out) {
    uint64_t stored_key = load_word(e.key);
    if (stored_key != key) return false;
    uint64_t move = load_word(e.move);
    uint64_t data = load_word(e.data);
    if ((stored_key ^ move ^ data) != load_word(e.check)) return false;
    out.key = key;
    out.move = move;
    out.score = int16_t(uint16_t(data));
    out.bound = int8_t(uint8_t(data >> 16));
    out.depth = int8_t(uint8_t(data >> 24));
    out.stored_ply = int32_t(uint32_t(data >> 32));
    return true;
}

bool tt_read(uint64_t key, TtEntry& out) { return read_slot(tt_table[tt_slot_index(key)], key, out); }

// Both slots of the key's bucket: the table of either search (a key is
// only ever found in its own slot, or its bucket's other one).
const TtEntry* tt_probe(uint64_t key) {
    thread_local TtEntry copy;
    return tt_read_bucket(key, copy) ? &copy : nullptr;
}

void tt_write(uint64_t key, Move move, int score, int bound, int depth, int ply) {
    if (depth > 127) depth = 127;
    if (depth < -128) depth = -128;
    TtSlot& e = tt_table[tt_slot_index(key)];
    uint64_t core = move & MOVE_CORE_MASK;
    uint64_t data = pack_data(score, bound, depth, ply);
    store_word(e.key, key);
    store_word(e.move, core);
    store_word(e.data, data);
    store_word(e.check, key ^ core ^ data);
}

void tt_store(uint64_t key, Move move, int score, int bound, int depth, int ply) {
    if (state.stop_search) return;
    tt_write(key, move, score, bound, depth, ply);
}

int tt_permille_used() {
    constexpr int SAMPLE = 1000;
    const int slots = tt_entries < SAMPLE ? int(tt_entries) : SAMPLE;
    int used = 0;
    for (int i = 0; i < slots; i++) used += load_word(tt_table[i].key) != 0;
    return slots > 0 ? used * 1000 / slots : 0;
}

static uint8_t tt_generation = 0;

void tt_next_generation() { ++tt_generation; }


bool tt_read_bucket(uint64_t key, TtEntry& out) {
    TtSlot* pair = &tt_table[tt_slot_index(key) & ~uint64_t(1)];
    return read_slot(pair[0], key, out) || read_slot(pair[1], key, out);
}

void tt_write_bucket(uint64_t key, Move move, int score, int bound, int depth, int eval) {
    if (depth > 127) depth = 127;
    if (depth < -128) depth = -128;
    TtSlot* pair = &tt_table[tt_slot_index(key) & ~uint64_t(1)];
    TtSlot* target = nullptr;
    uint64_t core = move & MOVE_CORE_MASK;
    for (int i = 0; i < 2 && !target; ++i) {
        if (load_word(pair[i].key) == key) {
            target = &pair[i];
            // A move already known for the position is kept when none comes.
            if (!core) core = load_word(pair[i].move) & MOVE_CORE_MASK;
        }
    }
    if (!target) {
        // The victim: the lower of depth less eight per generation of age.
        int worth[2];
        for (int i = 0; i < 2; ++i) {
            uint64_t data = load_word(pair[i].data);
            int stored_depth = int8_t(uint8_t(data >> 24));
            int age = uint8_t(tt_generation - uint8_t(data >> 32));
            worth[i] = load_word(pair[i].key) == 0 ? -1000 : stored_depth - 8 * age;
        }
        target = worth[0] <= worth[1] ? &pair[0] : &pair[1];
    }
    uint64_t data = pack_data(score, bound, depth, int(tt_generation | uint32_t(uint16_t(eval)) << 8));
    store_word(target->key, key);
    store_word(target->move, core);
    store_word(target->data, data);
    store_word(target->check, key ^ core ^ data);
}
