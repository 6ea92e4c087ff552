// The transposition table, shared by every search thread: the frozen search
// reads and replaces the key's own slot, the default search a bucket of two
// slots (see tt_read_bucket).
#pragma once

#include "board/types.h"

constexpr int BOUND_EXACT = 0;
constexpr int BOUND_LOWER = 1;
constexpr int BOUND_UPPER = -1;
constexpr int TT_ENTRY_BYTES = 32;

// What a slot holds, as the search reads it.
struct TtEntry {
    uint64_t key;
    uint64_t move;
    int16_t score;
    int8_t bound;
    int8_t depth;
    int32_t stored_ply;
};

// One slot of the table: the key, the move, the score, bound, depth and ply
// packed in one word, and a check word (the XOR of the other three). Search
// threads read and write the words atomically, each on its own, and a read
// accepts a slot only when its check word agrees, so an entry half written
// by another thread is never taken for a hit.
struct TtSlot {
    uint64_t key;
    uint64_t move;
    uint64_t data;
    uint64_t check;
};
static_assert(sizeof(TtSlot) == TT_ENTRY_BYTES, "a table entry is 32 bytes in both builds");

extern TtSlot* tt_table;
extern int64_t tt_entries;
extern int tt_shift;

// (Re)builds the table from state.memory_mb, empty. Stops and waits for
// any helper thread still searching first.
void tt_init();
// log2 of the entry count for a request of `megabytes`: the logarithm
// rounded to the nearest integer, or rounded down (the 32-bit build).
int tt_size_exponent(int megabytes, bool round_down);
void tt_free();
// The "memory" command and the Hash option: accepts 1 to MAX_MEMORY_MB
// megabytes and rebuilds the table, except that a table of that size
// already keeps what it holds (TT_KEPT); any other value keeps the old size
// (the table is still rebuilt empty) and returns TT_OUT_OF_RANGE. A table larger
// than the machine's memory, or one the heap cannot give, is refused:
// the old table stays as it is, with its size and entries, and the call
// returns TT_REFUSED.
constexpr int TT_SET = 0;
constexpr int TT_OUT_OF_RANGE = 1;
constexpr int TT_REFUSED = 2;
constexpr int TT_KEPT = 3;
int tt_set_memory(int megabytes);
// The table's size in megabytes, and the size a request of `megabytes`
// (1 to MAX_MEMORY_MB) gives.
int64_t tt_megabytes();
int64_t tt_megabytes_for(int megabytes);
// Whether tt_set_memory(megabytes) keeps the table as it is.
bool tt_keeps_table(int megabytes);

inline uint64_t tt_slot_index(uint64_t key) { return (key >> tt_shift) & uint64_t(tt_entries - 1); }

// Copies the entry of the key's slot into `out` when it holds that key and
// agrees with its check word.
bool tt_read(uint64_t key, TtEntry& out);
// The entry of the key's slot if it holds that key, else nullptr. The entry
// is a copy owned by the calling thread, valid until its next tt_probe.
const TtEntry* tt_probe(uint64_t key);
// Overwrites the key's slot unless state.stop_search is set.
void tt_store(uint64_t key, Move move, int score, int bound, int depth, int ply);
// How full the table is, in thousandths: the share of its first 1000
// slots (all of them, when it has fewer) that hold an entry.
int tt_permille_used();
// Overwrites the key's slot (the caller has checked its stop flag).
void tt_write(uint64_t key, Move move, int score, int bound, int depth, int ply);

// The default search uses the table in buckets of two slots (the two
// of a cache line): an entry is looked for in both, and a new one replaces
// the entry of its own key, else the shallower or older of the two. The
// ply field then holds the search's generation.
bool tt_read_bucket(uint64_t key, TtEntry& out);
// `eval` is the position's static evaluation (TT_NO_EVAL for none), kept
// beside the generation so that a later visit need not work it out again.
void tt_write_bucket(uint64_t key, Move move, int score, int bound, int depth, int eval);

constexpr int TT_NO_EVAL = -32768;
inline int tt_entry_eval(const TtEntry& entry) { return int16_t(uint16_t(uint32_t(entry.stored_ply) >> 8)); }
// A new search: entries of earlier ones give way first.
void tt_next_generation();
