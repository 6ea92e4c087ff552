#include "frontend/search_output.h"

#include <sys/types.h>

#include "frontend/uci.h"

namespace {

constexpr int CAPTURED_LINE_SIZE = 512;

std::FILE* real_stdout = nullptr;
std::FILE* capture_stream = nullptr;
int capture_mode = SEARCH_OUTPUT_DISCARD;
char captured_line[CAPTURED_LINE_SIZE];
int captured_length = 0;

void deliver_captured_line() {
    captured_line[captured_length] = 0;
    captured_length = 0;
    if (capture_mode == SEARCH_OUTPUT_UCI) translate_uci_search_line(captured_line);
}

// Write function of the capture stream: collects whole lines (a line too
// long for the buffer is cut) and delivers each one.
ssize_t write_captured(void*, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            deliver_captured_line();
        } else if (captured_length < CAPTURED_LINE_SIZE - 1) {
            captured_line[captured_length++] = data[i];
        }
    }
    return ssize_t(size);
}

}  // namespace

void begin_search_output(int mode) {
    if (real_stdout == nullptr) real_stdout = stdout;
    if (capture_stream == nullptr) {
        cookie_io_functions_t functions = {nullptr, write_captured, nullptr, nullptr};
        capture_stream = fopencookie(nullptr, "w", functions);
        // Without a capture stream the search simply prints as usual.
        if (capture_stream == nullptr) return;
        setvbuf(capture_stream, nullptr, _IONBF, 0);
    }
    std::fflush(real_stdout);
    capture_mode = mode;
    captured_length = 0;
    stdout = capture_stream;
}

void end_search_output() {
    if (capture_stream == nullptr || stdout != capture_stream) return;
    std::fflush(capture_stream);
    if (captured_length > 0) deliver_captured_line();
    stdout = real_stdout;
    std::fflush(stdout);
}

std::FILE* protocol_output() { return real_stdout != nullptr ? real_stdout : stdout; }
