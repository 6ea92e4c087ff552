#include "frontend/input_poll.h"

#include <cstring>

#include "frontend/engine_state.h"
#include "platform/standard_input.h"

namespace {

constexpr int INPUT_BUFFER_SIZE = 1 << 18;
// Lines of this length or longer (not counting a carriage return before the
// newline) are cut.
constexpr int CUT_LENGTH = INPUT_LINE_SIZE - 1;
// While a search listens, standard input is read only while the lines kept
// for after the search leave room for a whole line more; beyond that the
// rest stays in the pipe, which keeps it in order until the command loop
// has made room. No line is ever thrown away.
constexpr int KEPT_LIMIT = INPUT_BUFFER_SIZE - 1 - INPUT_LINE_SIZE;
// Standard input is looked at once in this many calls of the poll hook
// (the search calls it at each of its clock checks).
constexpr int POLL_INTERVAL = 8;
// A read of this many bytes or more at the start of a search came from a
// writer sending in bulk (a piped script), which may be waiting for room in
// the pipe: what it adds within BULK_PAUSE_MS still counts as sent before.
constexpr int BULK_READ = 4096;
constexpr int BULK_PAUSE_MS = 100;

// Bytes [head, tail) are read and not yet handed out. The last line in
// them without its newline starts at partial_start. While a search
// listens, [head, scan) holds whole lines that wait for the command loop:
// those read before the search, and those the handler left waiting.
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
// The search ends only on a line (analysis, pondering, "go infinite").
int open_ended = 0;
// Set once the waiting lines fill the buffer: the search reads no more.
int reading_stopped = 0;
int poll_calls = 0;

char handler_line[INPUT_LINE_SIZE];

void reset_if_empty() {
    if (head == tail && !listening) head = scan = partial_start = tail = 0;
}

void compact() {
    if (head == 0) return;
    if (scan < head) scan = head;
    if (partial_start < head) partial_start = head;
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
    // A line of CUT_LENGTH - 1 characters may still end in a carriage return
    // and its newline: that last carriage return waits for the next byte.
    int partial = tail - partial_start;
    if (partial > CUT_LENGTH || (partial == CUT_LENGTH && buffer[tail - 1] != '\r')) {
        tail = partial_start + CUT_LENGTH;
        // A carriage return left at the end would hide the cut.
        if (buffer[tail - 1] == '\r') buffer[tail - 1] = ' ';
        buffer[tail++] = '\n';
        partial_start = tail;
        dropping = 1;
    }
}

// One read of standard input (blocking when nothing is there). Returns the
// bytes read: 0 at the end of input or when there is no room.
int fill() {
    if (ended) return 0;
    compact();
    int room = INPUT_BUFFER_SIZE - 1 - tail;
    if (room <= 0) return 0;
    int n = read_standard_input(buffer + tail, room);
    if (n > 0) {
        int from = tail;
        tail += n;
        take_in(from);
        return n;
    }
    ended = 1;
    return 0;
}

// True when standard input has something to read (or has ended) within
// wait_ms milliseconds.
bool readable(int wait_ms = 0) { return standard_input_ready(wait_ms); }

// The length of the line [start, start + length) without its newline and
// its carriage return.
int text_length(const char* start, int length) {
    return length > 0 && start[length - 1] == '\r' ? length - 1 : length;
}

// The line [start, start + length) without its newline and carriage
// return, cut to CUT_LENGTH, into out.
int copy_line(char* out, const char* start, int length) {
    length = text_length(start, length);
    if (length > CUT_LENGTH) length = CUT_LENGTH;
    std::memcpy(out, start, size_t(length));
    out[length] = 0;
    return length;
}

// The waiting lines fill the buffer: the search reads no more, and one that
// only a line could end stops, since no line can reach it any more.
void note_full_buffer() {
    if (!listening || reading_stopped || scan - head <= KEPT_LIMIT) return;
    reading_stopped = 1;
    if (open_ended) request_stop();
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
        if (verdict == LINE_WAITS) {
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
    note_full_buffer();
}

// At the start of a search on move: everything the pipe holds was sent
// before the search, and so is what a writer sending in bulk adds at once.
// Reads it all, until the pipe is empty or the buffer full.
void read_ahead() {
    int last_read = 0;
    while (!ended && (readable() || (last_read >= BULK_READ && readable(BULK_PAUSE_MS)))) {
        last_read = fill();
        if (last_read == 0) break;
    }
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
            cut = text_length(start, length) >= CUT_LENGTH;
            copy_line(out, start, length);
            head += length + 1;
            reset_if_empty();
            return true;
        }
        if (fill() == 0) {
            if (!ended) continue;
            if (tail == head) return false;
            // A last line without its newline, where the fill has moved it
            // (to the start of the buffer).
            start = buffer + head;
            int length = tail - head;
            cut = text_length(start, length) >= CUT_LENGTH;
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

void begin_listening(LineHandler handler, bool look_at_buffered, bool stop_at_end_of_input, bool ends_on_a_line) {
    listening = 1;
    line_handler = handler;
    stop_requested = 0;
    stop_at_end = stop_at_end_of_input;
    open_ended = ends_on_a_line;
    reading_stopped = 0;
    poll_calls = 0;
    scan = head;
    if (!look_at_buffered) {
        read_ahead();
        scan = partial_start;
    }
    scan_lines();
    note_end_of_input();
}

void poll_input_during_search() {
    // root_search clears stop_search when it starts; a stop that came in
    // before that is set again here.
    if (stop_requested) {
        state.stop_search = 1;
        return;
    }
    if (++poll_calls < POLL_INTERVAL) return;
    poll_calls = 0;
    if (ended || reading_stopped || !readable()) return;
    fill();
    scan_lines();
    note_end_of_input();
}

void listen_until_stopped() {
    for (;;) {
        scan_lines();
        note_end_of_input();
        if (stop_requested || ended) return;
        // A buffer full of waiting lines: give up waiting.
        if (reading_stopped || (fill() == 0 && !ended)) return;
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
    open_ended = 0;
    reading_stopped = 0;
    reset_if_empty();
}
