# Turns a binary file into a C++ source defining a byte array, so assets ship inside the
# library with no file lookup at run time. Run as a build step:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<header declaring SYMBOL> -DNAMESPACE=<ns>
#         -DSYMBOL=<name> -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# 0x prefixes and commas, 16 bytes to a line, so the generated file stays readable in a diff.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# (CMake's regular expressions have no {n} repetition, so the pattern is spelled out.)
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include \"${HEADER}\"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
constexpr std::uint8_t kBytes[${byte_count}] = {
  ${bytes}
};
}  // namespace

std::span<const std::uint8_t> ${SYMBOL}() noexcept { return kBytes; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
