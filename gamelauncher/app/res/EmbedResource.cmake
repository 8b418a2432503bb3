# cmake -DINPUT=<file> -DOUTPUT=<c++ file> -DTYPE=<resource type number> -DID=<resource id> -P EmbedResource.cmake
# Writes a C++ source that registers the bytes of INPUT as the program's resource ID of
# type TYPE, the way the Win32 layer holds a program's resources.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.part
  "// Written by EmbedResource.cmake from ${INPUT}; do not edit.\n"
  "#include <WinResource.h>\n\n"
  "namespace {\n\n"
  "const unsigned char kData[${size}] = {\n${bytes}\n};\n\n"
  "const bool kRegistered = Win32RegisterResource(nullptr, MAKEINTRESOURCEW(${TYPE}), MAKEINTRESOURCEW(${ID}), kData,\n"
  "                                               sizeof(kData));\n\n"
  "} // namespace\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
