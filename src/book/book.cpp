// Opening book: "book.bin" in the working directory, Polyglot format.
//
// The file is a sequence of 16-byte big-endian entries (key, move, weight,
// learn) sorted by key. It stays open for the whole run and is never loaded:
// a probe is a binary search over the entries plus a sequential read of the
// entries of the position, at most BOOK_MAX_ENTRIES of them.
//
// Only whole 16-byte entries count. Should the file size not be a multiple of
// 16, the bytes after the last whole entry are ignored, so every read starts
// at a multiple of 16; a file with no whole entry finds no position at all.

#include "book/book.h"

#include <cstdio>

#include "board/keys.h"
#include "board/random.h"
#include "frontend/engine_state.h"
#include "platform/regular_file.h"

namespace {

constexpr int BOOK_ENTRY_SIZE = 16;

bool book_variety = false;
RandomState book_random = {0xb00c};

bool seek_entry(std::FILE* file, int64_t index) {
    return fseeko(file, off_t(index * BOOK_ENTRY_SIZE), SEEK_SET) == 0;
}

// Number of whole entries in the file; 0 when its size cannot be found.
int64_t count_entries(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    off_t size = ftello(file);
    if (size < 0) return 0;
    return int64_t(size) / BOOK_ENTRY_SIZE;
}

// Binary search for the first entry whose key is not below key; the last
// entry when every key is below it. Sets index to the entry's number.
// Returns false (with an entry that cannot match key) when the file has no
// whole entry or a read fails.
bool search_entries(std::FILE* file, uint64_t key, BookEntry& candidate, int64_t& index) {
    candidate = BookEntry{key + 1, 0, 0, 0};
    index = -1;
    int64_t last = count_entries(file) - 1;
    if (last < 0) return false;
    if (!seek_entry(file, last) || !read_book_entry(file, candidate)) {
        candidate = BookEntry{key + 1, 0, 0, 0};
        return false;
    }
    index = last;
    int64_t lo = -1;
    int64_t hi = last;
    while (hi - lo > 1) {
        int64_t mid = (lo + hi) / 2;
        BookEntry entry;
        if (!seek_entry(file, mid) || !read_book_entry(file, entry)) {
            candidate = BookEntry{key + 1, 0, 0, 0};
            index = -1;
            return false;
        }
        if (key > entry.key) {
            lo = mid;
        } else {
            candidate = entry;
            index = mid;
            hi = mid;
        }
    }
    return true;
}

// Highest weight first; entries of equal weight keep their file order.
void sort_by_weight(BookEntry* list, int count) {
    for (int i = 1; i < count; ++i) {
        BookEntry entry = list[i];
        int j = i;
        while (j > 0 && compare_book_weights(&list[j - 1], &entry) > 0) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = entry;
    }
}

}  // namespace

// Only a regular file is a book: a FIFO or a device named book.bin could
// block start-up or every probe, so it is opened without waiting and then
// left alone, as if there were no book.
int open_book(const char* path) {
    close_book();
    state.book_file = open_regular_file(path);
    if (!state.book_file) return BOOK_MISSING;
    return count_entries(state.book_file) == 0 ? BOOK_NO_ENTRIES : BOOK_OPENED;
}

long long book_entry_count() { return state.book_file ? count_entries(state.book_file) : 0; }

void set_book_variety(bool on) { book_variety = on; }

void seed_book_random(uint64_t seed) { book_random.state = seed; }

void close_book() {
    if (state.book_file) std::fclose(state.book_file);
    state.book_file = nullptr;
}

bool read_book_entry(std::FILE* file, BookEntry& entry) {
    uint64_t field[4] = {};
    constexpr int FIELD_BYTES[4] = {8, 2, 2, 4};
    for (int f = 0; f < 4; ++f) {
        for (int b = 0; b < FIELD_BYTES[f]; ++b) {
            int c = std::fgetc(file);
            if (c == EOF) return false;
            field[f] = field[f] << 8 | uint64_t(c);
        }
    }
    entry.key = field[0];
    entry.move = uint16_t(field[1]);
    entry.weight = uint16_t(field[2]);
    entry.learn = uint32_t(field[3]);
    return true;
}

BookEntry find_book_entry(std::FILE* file, uint64_t key) {
    BookEntry candidate;
    int64_t index;
    search_entries(file, key, candidate, index);
    return candidate;
}

Move book_move_to_move(uint16_t book_move) {
    if (book_move == 0) return 0;
    int to = book_move & 63;
    int from = (book_move >> 6) & 63;
    int promotion = EMPTY;
    switch ((book_move >> 12) & 7) {
        case 1: promotion = KNIGHT; break;
        case 2: promotion = BISHOP; break;
        case 3: promotion = ROOK; break;
        case 4: promotion = QUEEN; break;
        default: break;
    }
    int piece = int(game_squares[from]);
    uint64_t castle = game_board[CASTLE_WORD];
    int distance = from > to ? from - to : to - from;
    if (piece == KING && (distance == 3 || distance == 4)) {
        // The book writes castling as the king taking its own rook.
        if (from == 4 && to == 7) to = 6;
        else if (from == 4 && to == 0) to = 2;
        else if (from == 60 && to == 63) to = 62;
        else if (from == 60 && to == 56) to = 58;
        return pack_move(from, to, to, KING, KING, EMPTY, castle);
    }
    int new_piece = piece == PAWN && ((book_move >> 12) & 7) != 0 ? promotion : piece;
    // A pawn that moves aside onto an empty square takes en passant: the man
    // taken stands behind the target, as in the generator's move word.
    int cap_square = to;
    if (piece == PAWN && square_file(from) != square_file(to) && game_squares[to] == EMPTY) {
        bool white = (game_board[WHITE] & square_mask[from]) != 0;
        cap_square = white ? to - 8 : to + 8;
        if (cap_square < 0 || cap_square > 63) cap_square = to;
    }
    return pack_move(from, to, cap_square, piece, new_piece, int(game_squares[cap_square]), castle);
}

int compare_book_weights(const BookEntry* a, const BookEntry* b) {
    return int(b->weight) - int(a->weight);
}

BookProbe look_up_book(int side, Move prev) {
    uint64_t key = compute_key(game_board, side, prev);
    std::FILE* file = state.book_file;
    if (!file) return {BOOK_NO_FILE, key, 0};
    BookEntry list[BOOK_MAX_ENTRIES];
    int64_t index;
    search_entries(file, key, list[0], index);
    if (list[0].key != key) return {BOOK_NO_ENTRY, key, 0};
    // The candidate is the first entry of the key; read on from the next one.
    int count = 1;
    if (seek_entry(file, index + 1)) {
        while (count < BOOK_MAX_ENTRIES && read_book_entry(file, list[count]) && list[count].key == key) {
            ++count;
        }
    }
    sort_by_weight(list, count);
    if (list[0].weight == 0) return {BOOK_NO_WEIGHT, key, 0};
    int chosen = 0;
    if (book_variety) {
        uint64_t total = 0;
        for (int i = 0; i < count; ++i) total += list[i].weight;
        uint64_t draw = random_below(book_random, total);
        while (draw >= list[chosen].weight) draw -= list[chosen++].weight;
    }
    return {BOOK_MOVE, key, book_move_to_move(list[chosen].move)};
}
