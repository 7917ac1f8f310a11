# Writes the service worker from its template: the list of files the page needs offline and a
# cache name made from their content, so that a new build replaces the old cache.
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
  string(APPEND list "  './${f}',\n")
endforeach()
string(SHA256 content_hash "${all}")
string(SUBSTRING ${content_hash} 0 16 content_hash)
set(QBM_CACHE_NAME "quaverbustermax-${VERSION}-${content_hash}")
set(QBM_OFFLINE_FILES "${list}")
configure_file(${TEMPLATE} ${OUT} @ONLY)
