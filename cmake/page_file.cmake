# Copies one of the page's scripts into the build without its comment lines (lines that hold
# nothing but a // comment), which every visitor would fetch for nothing. The sources keep them.
#   cmake -DIN=src/host/web/page/page.js -DOUT=build/web/page.js -P page_file.cmake
file(READ ${IN} content)
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" content "${content}")
file(WRITE ${OUT}.new "${content}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
