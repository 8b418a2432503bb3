# cmake -DOUTPUT=<c++ file> -DFOLDER=<folder of the rendered pictures> -DNAMES=<name;...> -P EmbedDemoArt.cmake
# Writes the C++ table of the demo's pictures (DemoArt.h): the assembler takes each file
# FOLDER/NAME.png in whole, so a picture of any size costs no compile time.
set(asm "")
set(table "")
set(index 0)
foreach(name IN LISTS NAMES)
  set(symbol "demo_art_${index}")
  string(APPEND asm "    \".globl ${symbol}_begin\\n.hidden ${symbol}_begin\\n${symbol}_begin:\\n\"\n"
    "    \".incbin \\\"${FOLDER}/${name}.png\\\"\\n\"\n"
    "    \".globl ${symbol}_end\\n.hidden ${symbol}_end\\n${symbol}_end:\\n\"\n")
  string(APPEND table "extern \"C\" const char ${symbol}_begin[];\nextern \"C\" const char ${symbol}_end[];\n")
  list(APPEND entries "    {\"${name}.png\", ${symbol}_begin, ${symbol}_end},")
  math(EXPR index "${index} + 1")
endforeach()
list(JOIN entries "\n" entries)
file(WRITE ${OUTPUT}.part
  "// Written by EmbedDemoArt.cmake; do not edit.\n"
  "#include \"DemoArt.h\"\n\n"
  "asm(\".section .rodata\\n\"\n"
  "${asm}"
  "    \".previous\\n\");\n\n"
  "${table}\n"
  "const DemoArtFile kDemoArt[] = {\n${entries}\n};\n"
  "const size_t kDemoArtCount = sizeof(kDemoArt) / sizeof(kDemoArt[0]);\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
