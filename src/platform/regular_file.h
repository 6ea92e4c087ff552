// Opening a file only when it is a regular file.
#pragma once

#include <cstdio>

// `name` opened for binary reading, or nullptr when it is missing or not a
// regular file: a FIFO or a device of that name is opened without waiting
// and left alone, so that nothing can block on it.
std::FILE* open_regular_file(const char* name);
