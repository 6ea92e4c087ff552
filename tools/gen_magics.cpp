// Finds magic multipliers for the rook and bishop tables with the plain shifts
// (64 minus the mask size) and prints them as the C++ tables of magic_data.cpp.
// Squares with a published multiplier keep it; the rest are searched with a
// fixed-seed generator, so every run prints the same tables.
#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

// For each square, build_kind works out the mask of squares whose blockers matter, lists every
// blocker subset with its attack set, then takes a listed multiplier or draws random ones until
// one fits. The subset lists and the lookup scratch table are shared globals, so fill_subsets must
// run for a square before magic_fits tests it. Rooks and bishops draw from one generator state, so
// changing the order of the two calls in main changes the multipliers found. No table is printed
// until both kinds have succeeded.
const int ROOK_STEPS[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const int BISHOP_STEPS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

struct Given {
    int square;
    uint64_t magic;
};

const Given ROOK_GIVEN[] = {
    {0, 0xa8002c000108020ULL}, {7, 0x100024284a20700ULL}, {56, 0x1002100104a0282ULL}, {63, 0x410201ce5c030092ULL}};
const Given BISHOP_GIVEN[] = {{0, 0x440049104032280ULL}, {27, 0x200a0880080a0ULL}, {63, 0xa08520292120600ULL}};

uint64_t relevant_mask(int square, const int (*steps)[2]) {
    uint64_t mask = 0;
    for (int d = 0; d < 4; ++d) {
        int df = steps[d][0], dr = steps[d][1];
        int f = (square & 7) + df, r = (square >> 3) + dr;
        // The last square of a ray is left out, since a piece there cannot shorten the ray. A
        // coordinate with step 0 is not tested, so a slider on an edge still looks along it: a
        // rook on square 0 gets files 1 to 6 and ranks 1 to 6, 12 bits in all.
        while ((df == 0 || (f >= 1 && f <= 6)) && (dr == 0 || (r >= 1 && r <= 6))) {
            mask |= 1ULL << (f + 8 * r);
            f += df;
            r += dr;
        }
    }
    return mask;
}

uint64_t walk_rays(int square, uint64_t occupancy, const int (*steps)[2]) {
    uint64_t attacks = 0;
    for (int d = 0; d < 4; ++d) {
        int df = steps[d][0], dr = steps[d][1];
        int f = (square & 7) + df, r = (square >> 3) + dr;
        while (f >= 0 && f <= 7 && r >= 0 && r <= 7) {
            uint64_t bit = 1ULL << (f + 8 * r);
            attacks |= bit;
            // The blocker's own square is added before the ray stops, whatever stands there, so
            // the attack set includes possible captures.
            if (occupancy & bit) break;
            f += df;
            r += dr;
        }
    }
    return attacks;
}

// The state must not start at zero, because the xorshift steps would then return zero forever.
uint64_t prng_state = 0x9e3779b97f4a7c15ULL;

uint64_t next_random() {
    // xorshift64*: small, fast and reproducible.
    prng_state ^= prng_state >> 12;
    prng_state ^= prng_state << 25;
    prng_state ^= prng_state >> 27;
    return prng_state * 0x2545f4914f6cdd1dULL;
}

// 4096 is 2^12, the subset count of the largest mask, a rook's in a corner.
uint64_t subsets[4096];
uint64_t attack_sets[4096];
uint64_t used[4096];
// An entry of used counts only if its stamp equals the current one, which saves clearing the table
// for each candidate.
int used_stamp[4096];
int stamp = 0;

int fill_subsets(int square, const int (*steps)[2], uint64_t mask) {
    int n = 0;
    uint64_t subset = 0;
    // Carry-rippler walk over every subset of the mask.
    do {
        subsets[n] = subset;
        attack_sets[n] = walk_rays(square, subset, steps);
        ++n;
        // Subtracting the mask carries through its gaps to the next subset. With mask 101 the walk
        // gives 000, 001, 100, 101 and then 000, which ends it.
        subset = (subset - mask) & mask;
    } while (subset != 0);
    return n;
}

bool magic_fits(uint64_t magic, int shift, int count) {
    ++stamp;
    for (int i = 0; i < count; ++i) {
        uint64_t index = (subsets[i] * magic) >> shift;
        // Two subsets may share an index if their attack sets are equal, as when a second blocker
        // stands behind the first. Only differing sets reject the multiplier.
        if (used_stamp[index] != stamp) {
            used_stamp[index] = stamp;
            used[index] = attack_sets[i];
        } else if (used[index] != attack_sets[i]) {
            return false;
        }
    }
    return true;
}

bool find_given(const Given* given, int given_count, int square, uint64_t* magic) {
    for (int i = 0; i < given_count; ++i) {
        if (given[i].square == square) {
            *magic = given[i].magic;
            return true;
        }
    }
    return false;
}

bool build_kind(const char* name, const int (*steps)[2], const Given* given, int given_count, uint64_t* magics,
                int* shifts) {
    for (int square = 0; square < 64; ++square) {
        uint64_t mask = relevant_mask(square, steps);
        // A 12-bit mask gives shift 52, so the index stays below 4096.
        int shift = 64 - std::popcount(mask);
        int count = fill_subsets(square, steps, mask);
        shifts[square] = shift;
        uint64_t magic = 0;
        if (find_given(given, given_count, square, &magic)) {
            // Listed multipliers are tested too, and a failure ends the run with exit code 1.
            if (!magic_fits(magic, shift, count)) {
                std::fprintf(stderr, "given %s magic of square %d does not fit\n", name, square);
                return false;
            }
        } else {
            for (;;) {
                // Each bit survives the three ANDs with a chance of about one in eight, leaving
                // sparse multipliers with some eight bits set.
                magic = next_random() & next_random() & next_random();
                // A useful multiplier spreads the mask into the top byte.
                if (std::popcount((mask * magic) & 0xff00000000000000ULL) < 6) continue;
                if (magic_fits(magic, shift, count)) break;
            }
        }
        magics[square] = magic;
    }
    return true;
}

void print_magics(const char* name, const uint64_t* magics) {
    std::printf("const uint64_t %s[64] = {\n", name);
    for (int square = 0; square < 64; ++square) {
        std::printf("%s0x%llxULL,%s", square % 4 == 0 ? "    " : " ", (unsigned long long)magics[square],
                    square % 4 == 3 ? "\n" : "");
    }
    std::printf("};\n\n");
}

void print_shifts(const char* name, const int* shifts) {
    std::printf("const int %s[64] = {\n", name);
    for (int square = 0; square < 64; ++square) {
        std::printf("%s%d,%s", square % 8 == 0 ? "    " : " ", shifts[square], square % 8 == 7 ? "\n" : "");
    }
    std::printf("};\n\n");
}

}  // namespace

int main() {
    uint64_t rook_magics[64], bishop_magics[64];
    int rook_shifts[64], bishop_shifts[64];
    // The counts 4 and 3 must match the lengths of the given arrays.
    if (!build_kind("rook", ROOK_STEPS, ROOK_GIVEN, 4, rook_magics, rook_shifts)) return 1;
    if (!build_kind("bishop", BISHOP_STEPS, BISHOP_GIVEN, 3, bishop_magics, bishop_shifts)) return 1;
    std::printf("// Magic multipliers and shifts of the slider tables, printed by tools/gen_magics.cpp.\n");
    std::printf("#include \"board/attacks.h\"\n\n");
    print_magics("rook_magic", rook_magics);
    print_magics("bishop_magic", bishop_magics);
    print_shifts("rook_shift", rook_shifts);
    print_shifts("bishop_shift", bishop_shifts);
    return 0;
}
