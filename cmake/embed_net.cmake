# Writes a C++ source that holds a net file's bytes as an array, so that the
# net is part of the executable (any compiler, MinGW too; nothing is read at
# run time). Run as: cmake -DNET_FILE=IN -DOUTPUT=OUT -P embed_net.cmake
if(NOT EXISTS "${NET_FILE}")
  message(FATAL_ERROR "net file ${NET_FILE} not found (EVALFILE / ORVEL_EVALFILE names the net to build in)")
endif()
file(SIZE "${NET_FILE}" net_size)
file(READ "${NET_FILE}" net_hex HEX)
string(LENGTH "${net_hex}" hex_length)
if(NOT hex_length GREATER 63)
  message(FATAL_ERROR "net file ${NET_FILE} is too short to be a net")
endif()
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," net_bytes "${net_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" net_bytes "${net_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${NET_FILE} at build time; do not edit.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char NNUE_BUILTIN_NET[];\n"
  "extern const size_t NNUE_BUILTIN_NET_SIZE;\n"
  "alignas(64) const unsigned char NNUE_BUILTIN_NET[] = {\n${net_bytes}\n};\n"
  "const size_t NNUE_BUILTIN_NET_SIZE = ${net_size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
