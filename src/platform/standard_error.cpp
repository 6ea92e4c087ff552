/*
 * Points descriptor 2 at the null device and later back at a duplicate of the original, which the
 * caller holds in between and hands back once.
 */
#include "platform/standard_error.h"

#include <fcntl.h>

#include <cstdio>

#ifdef _WIN32

#include <io.h>

int silence_standard_error() {
    std::fflush(stderr);
    const int saved = _dup(2);
    const int nowhere = _open("NUL", _O_WRONLY);
    // Without a saved duplicate there would be no way back, so the descriptor stays as it is.
    if (saved >= 0 && nowhere >= 0) _dup2(nowhere, 2);
    if (nowhere >= 0) _close(nowhere);
    return saved;
}

void restore_standard_error(int saved) {
    std::fflush(stderr);
    if (saved < 0) return;
    _dup2(saved, 2);
    _close(saved);
}

#else

#include <unistd.h>

int silence_standard_error() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
    return saved;
}

void restore_standard_error(int saved) {
    // Text still buffered from the silenced stretch must go out before the descriptor changes
    // back.
    std::fflush(stderr);
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
}

#endif
