# Cross-compiling orvel64.exe (x86-64 Windows) with Debian's MinGW-w64, the
# POSIX thread model (std::thread). Static, so the .exe needs no DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# 16 MB of stack for every thread, as the search recurses deeply.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,16777216")
