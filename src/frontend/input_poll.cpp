#include "frontend/input_poll.h"

#include <climits>
#include <cstring>

#include "frontend/engine_state.h"
#include "platform/standard_input.h"

namespace {

constexpr int INPUT_BUFFER_SIZE = 1 << 18;
// Lines of this length or longer are cut.
constexpr int CUT_LENGTH = INPUT_LINE_SIZE - 1;
// Lines kept for after a search never fill the buffer beyond this, so that
// there is always room to read a whole line more (and to see "stop").
constexpr int KEPT_LIMIT = INPUT_BUFFER_SIZE - 2 * INPUT_LINE_SIZE;
// Standard input is looked at once in this many calls of the poll hook
// (the search calls it at each of its clock checks).
constexpr int POLL_INTERVAL = 8;

// Bytes [head, tail) are read and not yet handed out. The last line in
// them without its newline starts at partial_start. While a search
// listens, [head, scan) holds whole lines already given to the handler
// that wait for the command loop.
char buffer[INPUT_BUFFER_SIZE];
int head = 0;
int scan = 0;
int partial_start = 0;
int tail = 0;
int ended = 0;
// Set while the rest of a cut line is being thrown away.
int dropping = 0;

int listening = 0;
LineHandler line_handler = nullptr;
int stop_requested = 0;
int stop_at_end = 0;
uint64_t search_node_limit = 0;
int poll_calls = 0;

char handler_line[INPUT_LINE_SIZE];

void reset_if_empty() {
    if (head == tail && !listening) head = scan = partial_start = tail = 0;
}

void compact() {
    if (head == 0) return;
    if (scan < head) scan = head;
    std::memmove(buffer, buffer + head, size_t(tail - head));
    scan -= head;
    partial_start -= head;
    tail -= head;
    head = 0;
}

// Takes in the bytes [from, tail) just read: throws away the rest of a cut
// line, and cuts the last line when it has grown too long.
void take_in(int from) {
    if (dropping) {
        char* newline = static_cast<char*>(std::memchr(buffer + from, '\n', size_t(tail - from)));
        if (newline == nullptr) {
            tail = from;
            return;
        }
        int rest = int(newline - buffer) + 1;
        std::memmove(buffer + from, buffer + rest, size_t(tail - rest));
        tail -= rest - from;
        dropping = 0;
    }
    for (int i = tail - 1; i >= from; --i) {
        if (buffer[i] == '\n') {
            partial_start = i + 1;
            break;
        }
    }
    if (tail - partial_start >= CUT_LENGTH) {
        tail = partial_start + CUT_LENGTH;
        buffer[tail++] = '\n';
        partial_start = tail;
        dropping = 1;
    }
}

// One read of standard input (blocking when nothing is there). False when
// nothing was read: end of input, or no room.
bool fill() {
    if (ended) return false;
    if (tail >= INPUT_BUFFER_SIZE - 1) compact();
    if (tail >= INPUT_BUFFER_SIZE - 1) return false;
    int n = read_standard_input(buffer + tail, INPUT_BUFFER_SIZE - 1 - tail);
    if (n > 0) {
        int from = tail;
        tail += n;
        take_in(from);
        return true;
    }
    ended = 1;
    return false;
}

bool readable() { return standard_input_ready(); }

// The line [start, start + length) without its newline and carriage
// return, cut to CUT_LENGTH, into out.
int copy_line(char* out, const char* start, int length) {
    if (length > 0 && start[length - 1] == '\r') --length;
    if (length > CUT_LENGTH) length = CUT_LENGTH;
    std::memcpy(out, start, size_t(length));
    out[length] = 0;
    return length;
}

// Hands every new whole line to the handler; the handled ones leave the
// buffer, the others stay in order. Once a stop has been asked for, the
// rest wait unseen.
void scan_lines() {
    if (scan < head) scan = head;
    int write = scan;
    int read_at = scan;
    while (read_at < partial_start) {
        char* newline = static_cast<char*>(std::memchr(buffer + read_at, '\n', size_t(partial_start - read_at)));
        if (newline == nullptr) break;
        int length = int(newline - buffer) + 1 - read_at;
        int verdict = LINE_WAITS;
        if (!stop_requested) {
            copy_line(handler_line, buffer + read_at, length - 1);
            verdict = line_handler(handler_line);
        }
        if (verdict == LINE_WAITS && write + length <= KEPT_LIMIT) {
            if (write != read_at) std::memmove(buffer + write, buffer + read_at, size_t(length));
            write += length;
        }
        read_at += length;
    }
    if (write != read_at) {
        std::memmove(buffer + write, buffer + read_at, size_t(tail - read_at));
        tail -= read_at - write;
        partial_start -= read_at - write;
    }
    scan = write;
}

void note_end_of_input() {
    if (ended && stop_at_end) request_stop();
}

}  // namespace

bool read_input_line(char* out, bool& cut) {
    for (;;) {
        char* start = buffer + head;
        char* newline = static_cast<char*>(std::memchr(start, '\n', size_t(tail - head)));
        if (newline != nullptr) {
            int length = int(newline - start);
            cut = length >= CUT_LENGTH;
            copy_line(out, start, length);
            head += length + 1;
            reset_if_empty();
            return true;
        }
        if (!fill()) {
            if (!ended) continue;
            if (tail == head) return false;
            // A last line without its newline.
            int length = tail - head;
            cut = length >= CUT_LENGTH;
            copy_line(out, start, length);
            head = tail;
            reset_if_empty();
            return true;
        }
    }
}

bool input_waiting() {
    if (std::memchr(buffer + head, '\n', size_t(tail - head)) != nullptr) return true;
    return ended || readable();
}

void begin_listening(LineHandler handler, bool look_at_buffered, bool stop_at_end_of_input, uint64_t node_limit) {
    listening = 1;
    line_handler = handler;
    stop_requested = 0;
    stop_at_end = stop_at_end_of_input;
    search_node_limit = node_limit;
    poll_calls = 0;
    scan = head;
    if (!look_at_buffered) {
        // What the pipe already holds was sent before the search started.
        while (tail - head < KEPT_LIMIT && !ended && readable()) fill();
        scan = partial_start;
    }
    scan_lines();
    note_end_of_input();
}

int poll_input_during_search() {
    // root_search clears stop_search when it starts; a stop that came in
    // before that is set again here.
    if (stop_requested || (search_node_limit != 0 && state.node_count >= search_node_limit)) {
        state.stop_search = 1;
        return INT_MAX;
    }
    // A search counts at most one node a call: the limit is not reached
    // before this many more calls.
    int calls_left = INT_MAX;
    if (search_node_limit != 0 && search_node_limit - state.node_count < uint64_t(INT_MAX))
        calls_left = int(search_node_limit - state.node_count);
    if (++poll_calls < POLL_INTERVAL) return calls_left;
    poll_calls = 0;
    if (ended || !readable()) return calls_left;
    fill();
    scan_lines();
    note_end_of_input();
    return calls_left;
}

void listen_until_stopped() {
    for (;;) {
        scan_lines();
        note_end_of_input();
        if (stop_requested || ended) return;
        // A buffer full of waiting lines: give up waiting.
        if (!fill() && !ended) return;
    }
}

void request_stop() {
    stop_requested = 1;
    state.stop_search = 1;
}

int stop_was_requested() { return stop_requested; }

void end_listening() {
    listening = 0;
    stop_requested = 0;
    stop_at_end = 0;
    search_node_limit = 0;
    reset_if_empty();
}
