# Writes OUT, a C++ source defining studio_page as the text of IN.
file(READ ${IN} text)
string(FIND "${text}" ")PAGE\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's end marker")
endif()
file(WRITE ${OUT} "// Generated from page.html by embed_page.cmake.\n#include \"tools/studio/page.h\"\n\nconst char studio_page[] = R\"PAGE(${text})PAGE\";\n")
