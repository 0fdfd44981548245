# Puts the cursors that the resource script lists into a C++ source, so the
# headless LoadCursorA serves the very files a Windows build links in.
#   cmake -DSCRIPT=resources/PelsKari.rc -DOUT=cursor_resource_data.cpp -P embed_cursors.cmake
get_filename_component(dir "${SCRIPT}" DIRECTORY)
file(STRINGS "${SCRIPT}" lines REGEX "^[ \t]*[0-9]+[ \t]+CURSOR[ \t]+\"[^\"]+\"")
set(arrays "")
set(rows "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[ \t]*([0-9]+)[ \t]+CURSOR[ \t]+\"([^\"]+)\".*" "\\1;\\2" parts "${line}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  file(READ "${dir}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(APPEND arrays "static const unsigned char cursor_${id}[${size}] = {${bytes}};\n")
  string(APPEND rows "    {${id}, cursor_${id}, ${size}},\n")
endforeach()
string(RANDOM LENGTH 8 tag)
file(WRITE "${OUT}.${tag}"
  "// Generated from ${SCRIPT} by embed_cursors.cmake.\n"
  "#include \"platform/headless/cursor_resources.h\"\n\n"
  "${arrays}\n"
  "const headless::cursor_resource headless::cursor_resources[] = {\n${rows}    {0, nullptr, 0},\n};\n")
file(RENAME "${OUT}.${tag}" "${OUT}")
