# Writes a C++ source defining nbx::<SYMBOL> (the bytes of INPUT) and nbx::<SYMBOL>Size.
# Run with cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedFile.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace nbx\n{\n"
     "extern const uint8_t ${SYMBOL}[];\nextern const size_t ${SYMBOL}Size;\n"
     "const uint8_t ${SYMBOL}[] = {\n${bytes}\n};\nconst size_t ${SYMBOL}Size = ${size};\n} // namespace nbx\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
