# Writes the service worker from its template: the list of files the page needs offline, each
# with the start of its SHA-256, and a cache name made from their content, so that a new build
# replaces the old cache. The page itself (index.html) is fetched as ./, and kept under both.
#   cmake -DTEMPLATE=sw.js.in -DOUT=sw.js -DDIR=build/web -DVERSION=1.0.0 -P service_worker.cmake
set(files index.html page.js style.css audio_worklet.js manifest.webmanifest icon.svg
  quavr.hlp quaverbustermax.js quaverbustermax.wasm
  report.html report_page.js report.css class_report.js class_report.wasm)
set(all "")
set(list "")
foreach(f ${files})
  if(NOT EXISTS ${DIR}/${f})
    message(FATAL_ERROR "the page's file ${f} is missing from ${DIR}")
  endif()
  file(SHA256 ${DIR}/${f} sum)
  string(APPEND all ${sum})
  string(SUBSTRING ${sum} 0 16 start)
  if(f STREQUAL "index.html")
    string(APPEND list "  ['./', '${start}', './index.html'],\n")
  else()
    string(APPEND list "  ['./${f}', '${start}'],\n")
  endif()
endforeach()
string(SHA256 content_hash "${all}")
string(SUBSTRING ${content_hash} 0 16 content_hash)
set(QBM_CACHE_NAME "quaverbustermax-${VERSION}-${content_hash}")
set(QBM_OFFLINE_FILES "${list}")
configure_file(${TEMPLATE} ${OUT} @ONLY)
# Without its comment lines, as the page's other scripts (page_file.cmake).
execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${OUT} -DOUT=${OUT}
                -P ${CMAKE_CURRENT_LIST_DIR}/page_file.cmake COMMAND_ERROR_IS_FATAL ANY)
