#include "frontend/input_poll.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/engine_state.h"
#include "frontend/search_output.h"
#include "frontend/words.h"

namespace {

constexpr int INPUT_BUFFER_SIZE = 1 << 16;
// Standard input is looked at once in this many calls of the poll hook.
constexpr int POLL_INTERVAL = 2048;

// Bytes [input_head, input_tail) are read and not yet handed out; lines
// that start before scan_pos have been looked at by the search poll.
char input_buffer[INPUT_BUFFER_SIZE];
int input_head = 0;
int input_tail = 0;
int scan_pos = 0;
int input_ended = 0;
// Set while the bytes of an over-long line are being dropped.
int dropping_line = 0;

int stop_requested = 0;
int search_infinite = 0;
uint32_t search_node_limit = 0;
int poll_calls = 0;

void compact_input() {
    if (input_head == 0) return;
    std::memmove(input_buffer, input_buffer + input_head, size_t(input_tail - input_head));
    input_tail -= input_head;
    scan_pos = scan_pos > input_head ? scan_pos - input_head : 0;
    input_head = 0;
}

// One read of standard input into the free space of the buffer. False when
// nothing was read: end of input, or the buffer is full.
bool fill_input() {
    if (input_ended) return false;
    if (input_tail == INPUT_BUFFER_SIZE) compact_input();
    if (input_tail == INPUT_BUFFER_SIZE) return false;
    for (;;) {
        ssize_t n = read(0, input_buffer + input_tail, size_t(INPUT_BUFFER_SIZE - input_tail));
        if (n > 0) {
            input_tail += int(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        input_ended = 1;
        return false;
    }
}

bool input_waiting() {
    pollfd request = {0, POLLIN, 0};
    return poll(&request, 1, 0) > 0;
}

// True when the line [start, end) consists of `word` alone, give or take
// blanks around it.
bool line_is_word(const char* start, const char* end, const char* word) {
    while (start < end && is_blank(*start)) ++start;
    while (end > start && is_blank(end[-1])) --end;
    size_t length = std::strlen(word);
    return size_t(end - start) == length && std::memcmp(start, word, length) == 0;
}

// A line that arrived during a search: "stop" and "isready" are handled now
// and blanked out, so the command loop later reads an empty line; "quit"
// stops the search and stays, so the loop ends after the best move.
void look_at_line(char* start, char* end) {
    if (line_is_word(start, end, "quit")) {
        stop_requested = 1;
        state.stop_search = 1;
        return;
    }
    if (line_is_word(start, end, "stop")) {
        stop_requested = 1;
        state.stop_search = 1;
    } else if (line_is_word(start, end, "isready")) {
        std::fputs("readyok\n", protocol_output());
        std::fflush(protocol_output());
    } else {
        return;
    }
    std::memset(start, ' ', size_t(end - start));
}

void scan_buffered_lines() {
    if (scan_pos < input_head) scan_pos = input_head;
    for (;;) {
        char* start = input_buffer + scan_pos;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(input_tail - scan_pos)));
        if (newline == nullptr) return;
        look_at_line(start, newline);
        scan_pos = int(newline - input_buffer) + 1;
    }
}

void note_end_of_input() {
    // Nobody is left to send "stop".
    if (input_ended && search_infinite) {
        stop_requested = 1;
        state.stop_search = 1;
    }
}

void copy_line(char* out, const char* start, int length) {
    if (length > 0 && start[length - 1] == '\r') --length;
    std::memcpy(out, start, size_t(length));
    out[length] = 0;
}

}  // namespace

bool read_input_line(char* out) {
    for (;;) {
        int available = input_tail - input_head;
        char* start = input_buffer + input_head;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(available)));
        if (newline != nullptr) {
            int length = int(newline - start);
            input_head += length + 1;
            if (dropping_line || length >= INPUT_LINE_SIZE) {
                dropping_line = 0;
                out[0] = 0;
            } else {
                copy_line(out, start, length);
            }
            if (input_head == input_tail) input_head = input_tail = scan_pos = 0;
            return true;
        }
        if (available >= INPUT_LINE_SIZE) {
            // No line end within the longest line: drop what is there.
            dropping_line = 1;
            input_head = input_tail = scan_pos = 0;
            continue;
        }
        if (!fill_input()) {
            if (!input_ended) continue;
            if (available == 0 || dropping_line) return false;
            // A last line without its newline.
            copy_line(out, start, available);
            input_head = input_tail = scan_pos = 0;
            return true;
        }
    }
}

void begin_search_polling(uint32_t node_limit, int infinite) {
    stop_requested = 0;
    search_infinite = infinite;
    search_node_limit = node_limit;
    poll_calls = 0;
    scan_pos = input_head;
    scan_buffered_lines();
    note_end_of_input();
}

void wait_for_stop() {
    for (;;) {
        scan_buffered_lines();
        if (stop_requested || input_ended) return;
        // A full buffer without "stop" in it: give up waiting.
        if (!fill_input()) return;
    }
}

int stop_was_requested() { return stop_requested; }

void end_search_polling() {
    stop_requested = 0;
    search_infinite = 0;
    search_node_limit = 0;
}

void poll_input_during_search() {
    // root_search clears stop_search when it starts; a stop that came in
    // before that is set again here.
    if (stop_requested || (search_node_limit != 0 && state.node_count >= search_node_limit)) {
        state.stop_search = 1;
        return;
    }
    if (++poll_calls < POLL_INTERVAL) return;
    poll_calls = 0;
    if (input_ended || !input_waiting()) return;
    fill_input();
    scan_buffered_lines();
    note_end_of_input();
}
