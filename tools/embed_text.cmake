# Build step: turns one text file of helpers/ into a C++ source that defines
#   std::string_view marrowlark::<SYMBOL>()
# holding its bytes. With CRLF=ON every line feed is written as CR LF (the file itself must then
# hold no carriage return, so no line can end up with two).
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DCRLF=ON|OFF -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
# One "," before every byte, so a two-digit match right after a comma is always a whole byte.
string(REGEX REPLACE "(..)" ",\\1" bytes "${hex}")
if(CRLF)
  string(FIND "${bytes}" ",0d" carriage_return)
  if(NOT carriage_return EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds a carriage return; keep it with LF line ends")
  endif()
  string(REPLACE ",0a" ",0d,0a" bytes "${bytes}")
endif()
string(REPLACE "," ",0x" bytes "${bytes}")
string(SUBSTRING "${bytes}" 1 -1 bytes)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; edit that file.\n"
  "#include <string_view>\n"
  "namespace marrowlark {\n"
  "namespace { const unsigned char kBytes[] = {${bytes}}; }\n"
  "std::string_view ${SYMBOL}() { return {reinterpret_cast<const char*>(kBytes), sizeof kBytes}; }\n"
  "}  // namespace marrowlark\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
