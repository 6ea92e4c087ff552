// Standard input without blocking. A POSIX system polls the descriptor.
// On Windows a pipe from a GUI is asked how many bytes it holds. A console
// only hands out whole typed lines to a blocking read, and a pipe that
// cannot be asked (Wine's view of a POSIX pipe) has no such question: a
// thread of its own reads either and passes the bytes on through a pipe
// that can be asked.
#include "platform/standard_input.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

HANDLE input = INVALID_HANDLE_VALUE;
bool input_is_pipe = false;

DWORD WINAPI relay_input(void* pipe_end) {
    HANDLE source = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE sink = static_cast<HANDLE>(pipe_end);
    char bytes[4096];
    DWORD got = 0;
    DWORD written = 0;
    while (ReadFile(source, bytes, sizeof bytes, &got, nullptr) && got > 0) {
        if (!WriteFile(sink, bytes, got, &written, nullptr)) break;
    }
    // The engine sees the end of input once the pipe is drained.
    CloseHandle(sink);
    return 0;
}

// A pipe whose writer has gone can be asked too: it says so.
bool can_peek(HANDLE pipe) {
    DWORD available = 0;
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || GetLastError() == ERROR_BROKEN_PIPE;
}

void start_relay() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return;
    HANDLE relay = CreateThread(nullptr, 0, relay_input, write_end, 0, nullptr);
    if (!relay) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return;
    }
    CloseHandle(relay);
    input = read_end;
}

}  // namespace

void prepare_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD type = GetFileType(input);
    DWORD mode = 0;
    bool console = type == FILE_TYPE_CHAR && GetConsoleMode(input, &mode);
    if (console || (type == FILE_TYPE_PIPE && !can_peek(input))) start_relay();
    input_is_pipe = GetFileType(input) == FILE_TYPE_PIPE;
}

bool standard_input_ready(int wait_ms) {
    // A file or a device: a read never waits.
    if (!input_is_pipe) return true;
    // A pipe cannot be waited on here: it is asked again every millisecond.
    for (int waited = 0;; ++waited) {
        DWORD available = 0;
        // A pipe whose writer has gone: the read reports the end.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
        if (available > 0) return true;
        if (waited >= wait_ms) return false;
        Sleep(1);
    }
}

int read_standard_input(char* out, int size) {
    DWORD got = 0;
    if (!ReadFile(input, out, DWORD(size), &got, nullptr)) return 0;
    return int(got);
}

#else

#include <poll.h>
#include <unistd.h>

#include <cerrno>

void prepare_standard_streams() {}

bool standard_input_ready(int wait_ms) {
    pollfd request = {0, POLLIN, 0};
    return poll(&request, 1, wait_ms) > 0;
}

int read_standard_input(char* out, int size) {
    for (;;) {
        ssize_t n = read(0, out, size_t(size));
        if (n >= 0) return int(n);
        if (errno != EINTR) return 0;
    }
}

#endif
