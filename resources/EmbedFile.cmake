# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DFUNCTION=<name> -P EmbedFile.cmake
#
# Writes a C++ source defining tarvo::resources::<name>(), declared in resources/Resources.h, which returns
# the bytes of the file. Run at build time by tarvo_embed_file in CMakeLists.txt beside this script.

foreach(argument INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "EmbedFile.cmake needs -D${argument}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty: there is nothing to embed")
endif()
math(EXPR size "${digits} / 2")

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes, 80 characters, to a line (CMake's expressions know no counted repeats).
string(REGEX REPLACE "(................................................................................)"
       "\\1\n        " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)

# Written beside the output and renamed, so that a build stopped halfway leaves no half-written source.
file(WRITE "${OUTPUT}.part" "// Made at build time by resources/EmbedFile.cmake from resources/${name}; not to be edited.

#include \"resources/Resources.h\"

namespace tarvo::resources {

std::span<const std::uint8_t> ${FUNCTION}() {
    static constexpr std::uint8_t bytes[${size}] = {
        ${bytes}};
    return bytes;
}

}  // namespace tarvo::resources
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
