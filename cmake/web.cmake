# The web edition, built with Emscripten (the `web` preset): the browser page in build/web/ and a
# node build of the headless host that runs the script tests.
#
# The build-time tools must run on this machine, not in the browser, so a native stage comes
# first: the same source tree configured natively (without the desktop window and the tests) in
# build/web/native. It builds the tools, the sources they generate, and the native headless
# program, whose dumps the browser test compares the page with.

include(ExternalProject)

find_program(QBM_NODE node REQUIRED DOC "node, which runs the headless build and the browser test")

set(QBM_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
set(QBM_NATIVE_GENERATED ${QBM_NATIVE_DIR}/generated/images.cpp
                         ${QBM_NATIVE_DIR}/generated/cp437_font.cpp)
ExternalProject_Add(native_stage
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${QBM_NATIVE_DIR}
  # Debug: GCC 12 warns wrongly at -O2 (-Warray-bounds, -Wrestrict) where CI makes warnings errors.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Debug -DQBM_DESKTOP=OFF -DQBM_TESTS=OFF
             -DQBM_WERROR=${QBM_WERROR}
  INSTALL_COMMAND ""
  # The stage's own build decides what is out of date; it is asked every time.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QBM_NATIVE_GENERATED} ${QBM_NATIVE_DIR}/quaverbustermax)
set_source_files_properties(${QBM_NATIVE_GENERATED} PROPERTIES GENERATED ON)

# ---- the layers, as the native build has them -----------------------------------------------
# The same table of libraries (qbm_layers in CMakeLists.txt), so that a file added to a layer is
# built here too. The sources the tools generate come from the native stage, and the layers'
# link checks are made there, natively.

# Exceptions stay JavaScript exceptions: wasm exceptions together with Asyncify break the
# optimiser. Asyncify needs no threads, and without threads no special server headers.
# Optimised across the layers at link time: a smaller wasm (every first visit fetches it) that
# runs as fast.
set(QBM_WEB_FLAGS -fexceptions)
add_compile_options(${QBM_WEB_FLAGS} -flto)
add_link_options(-fexceptions -flto)

# Two header-only libraries of the build machine (CLI11 for the command line, nlohmann-json for
# the report) are used as they are. Their folders are copied into a folder of their own: the
# build machine's whole /usr/include would put its C library in place of Emscripten's.
set(QBM_WEB_HEADERS ${CMAKE_BINARY_DIR}/system-headers)
foreach(header CLI/CLI.hpp nlohmann/json.hpp)
  get_filename_component(folder ${header} DIRECTORY)
  find_path(QBM_HEADER_ROOT_${folder} ${header} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${QBM_HEADER_ROOT_${folder}}/${folder} DESTINATION ${QBM_WEB_HEADERS})
endforeach()
add_library(qbm_web_headers INTERFACE)
target_include_directories(qbm_web_headers SYSTEM INTERFACE ${QBM_WEB_HEADERS})

add_library(qbm_art STATIC ${QBM_NATIVE_DIR}/generated/images.cpp)
add_library(qbm_font STATIC ${QBM_NATIVE_DIR}/generated/cp437_font.cpp)
foreach(generated qbm_art qbm_font)
  add_dependencies(${generated} native_stage)
  target_include_directories(${generated} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endforeach()

# There is no libpng: `screen` writes PNGs with uncompressed deflate blocks.
set(QBM_CLI11 qbm_web_headers)
set(QBM_JSON qbm_web_headers)
set(QBM_PNG "")
set(QBM_HEADLESS_EXCLUDE "/png_writer\\.cpp$")
qbm_layers()
# The report's own code runs once a report, over a few hundred files at most: it is built for
# size (the first visit fetches it with the game), the game's code for speed.
target_compile_options(qbm_report PRIVATE -Oz)
# The speaker's samples come out the same on every machine, and its shortcuts are exact, only with
# every product rounded on its own: no fused multiply-adds there.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/host/audio/speaker_synth.cpp
                            PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# ---- the headless host for node --------------------------------------------------------------
# Files through node's own file system (NODERAWFS), so a script test runs it as it runs the
# native program.
set(QBM_NODE_DIR ${CMAKE_BINARY_DIR}/node)
add_executable(quaverbustermax_node ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_include_directories(quaverbustermax_node PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quaverbustermax_node PRIVATE qbm_headless qbm_report)
target_compile_definitions(quaverbustermax_node PRIVATE QBM_VERSION="${PROJECT_VERSION}")
set_target_properties(quaverbustermax_node PROPERTIES OUTPUT_NAME quaverbustermax
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${QBM_NODE_DIR})
target_link_options(quaverbustermax_node PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1 -sENVIRONMENT=node)
# A command that runs like the native program: `build/web/node/quaverbustermax --headless ...`.
file(WRITE ${QBM_NODE_DIR}/quaverbustermax
  "#!/bin/sh\n# The headless host built for node.\n"
  "exec node --no-experimental-fetch \"$(dirname \"$0\")/quaverbustermax.js\" \"$@\"\n")
file(CHMOD ${QBM_NODE_DIR}/quaverbustermax
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
              WORLD_EXECUTE)
add_custom_command(TARGET quaverbustermax_node POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/quavr.hlp
          ${QBM_NODE_DIR}/quavr.hlp)

# ---- the browser page ------------------------------------------------------------------------
# The web host's folder is its executable (its main is in web_host.cpp).
file(GLOB QBM_WEB_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/*.cpp)
set(QBM_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/host/web/page)
add_executable(quaverbustermax_web ${QBM_WEB_HOST_SOURCES})
target_link_libraries(quaverbustermax_web PRIVATE qbm_host qbm_frame)
# A host like the others: it sees its own headers and those of what it links.
qbm_include_root(quaverbustermax_web FOLDERS host/web LINKS qbm_host qbm_frame)
set_target_properties(quaverbustermax_web PROPERTIES OUTPUT_NAME quaverbustermax
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The program waits for the browser at one point (the host's wait); Asyncify unwinds the stack
# there and winds it up again when the page calls back.
target_link_options(quaverbustermax_web PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createQuaverbustermax
  -sEXPORTED_RUNTIME_METHODS=FS,ccall -lidbfs.js -sEXIT_RUNTIME=1
  # Drive C in IndexedDB, shared by the page's tabs.
  --pre-js ${CMAKE_SOURCE_DIR}/src/host/web/drive.js)
set_property(TARGET quaverbustermax_web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/host/web/drive.js)

# The page's own files, the help file, and a service worker that knows what to keep offline.
file(GLOB QBM_PAGE_FILES CONFIGURE_DEPENDS ${QBM_PAGE_DIR}/*)
list(FILTER QBM_PAGE_FILES EXCLUDE REGEX "/sw\\.js\\.in$")
set(QBM_PAGE_OUTPUTS "")
foreach(f ${QBM_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  if(name MATCHES "\\.js$")
    # Scripts without their comment lines (cmake/page_file.cmake).
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${CMAKE_BINARY_DIR}/${name}
              -P ${CMAKE_SOURCE_DIR}/cmake/page_file.cmake
      DEPENDS ${f} ${CMAKE_SOURCE_DIR}/cmake/page_file.cmake)
  else()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/${name}
      DEPENDS ${f})
  endif()
  list(APPEND QBM_PAGE_OUTPUTS ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quavr.hlp
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/quavr.hlp
          ${CMAKE_BINARY_DIR}/quavr.hlp
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/quavr.hlp)
# The icons of the installed app, drawn from the window icon's art.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon.svg
  COMMAND ${CMAKE_COMMAND} -DICON=${CMAKE_SOURCE_DIR}/assets/icon/quaverbustermax.icon
          -DOUT=${CMAKE_BINARY_DIR}/icon.svg -P ${CMAKE_SOURCE_DIR}/cmake/icon_svg.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/icon/quaverbustermax.icon
          ${CMAKE_SOURCE_DIR}/cmake/icon_svg.cmake)
set(QBM_OFFLINE_FILES ${QBM_PAGE_OUTPUTS} ${CMAKE_BINARY_DIR}/quavr.hlp
  ${CMAKE_BINARY_DIR}/icon.svg)
# The worker's cache is named after the content of everything it keeps, so a new build replaces
# the old files at the next visit.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${QBM_PAGE_DIR}/sw.js.in -DOUT=${CMAKE_BINARY_DIR}/sw.js
          -DDIR=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
  DEPENDS ${QBM_PAGE_DIR}/sw.js.in ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
          ${CMAKE_SOURCE_DIR}/cmake/page_file.cmake
          ${QBM_OFFLINE_FILES} quaverbustermax_web)
add_custom_target(web_page ALL DEPENDS ${QBM_OFFLINE_FILES} ${CMAKE_BINARY_DIR}/sw.js)

# ---- tests -----------------------------------------------------------------------------------
enable_testing()
# The script tests with the node build. Its PNGs are stored, not compressed as libpng's, so
# they are compared with the golden pictures pixel for pixel; every other file byte for byte.
file(GLOB QBM_SCRIPT_TESTS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/scripts/*)
foreach(dir ${QBM_SCRIPT_TESTS})
  if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/script.qbs)
    get_filename_component(name ${dir} NAME)
    add_test(NAME node-script.${name}
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/run_script_test.sh ${QBM_NODE_DIR}/quaverbustermax
              ${dir} ${CMAKE_BINARY_DIR}/script-runs/${name})
    set_tests_properties(node-script.${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "QBM_COMPARE_PNG=pixels;QBM_NODE=${QBM_NODE}")
  endif()
endforeach()
# The sound worklet's queue, in node alone.
add_test(NAME web.worklet
  COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/worklet_test.js
          ${CMAKE_SOURCE_DIR}/src/host/web/page/audio_worklet.js)
# The page in each of the three browser engines (tests/web/engines.js; `npm ci` in tests/web
# first): Chromium and Firefox ESR through puppeteer-core, WebKitGTK through selenium-webdriver
# and WebKitWebDriver under Xvfb. The page's own test (its pixels against the native dumps, save
# and reload, ...), and one drive C across tabs.
set(QBM_BROWSER_ENGINES chromium firefox webkit)
foreach(engine ${QBM_BROWSER_ENGINES})
  add_test(NAME web.browser.${engine}
    COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/browser_test.js ${CMAKE_BINARY_DIR}
            ${QBM_NATIVE_DIR}/quaverbustermax ${CMAKE_BINARY_DIR}/browser-run-${engine} ${engine})
  set_tests_properties(web.browser.${engine} PROPERTIES TIMEOUT 300)
  add_test(NAME web.tabs.${engine}
    COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/tabs_test.js ${CMAKE_BINARY_DIR}
            ${QBM_NATIVE_DIR}/quaverbustermax ${CMAKE_BINARY_DIR}/tabs-run-${engine} ${engine})
  set_tests_properties(web.tabs.${engine} PROPERTIES TIMEOUT 900)
endforeach()
# The page by touch alone on a phone's screen, in each engine: Chromium and Firefox ESR with
# touch events, WebKitGTK (MiniBrowser, under a virtual X display) with pointer input.
find_program(QBM_XVFB_RUN xvfb-run DOC "xvfb-run, which gives WebKitGTK an X display")
foreach(engine ${QBM_BROWSER_ENGINES})
  set(launcher "")
  if(engine STREQUAL "webkit")
    set(launcher ${QBM_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
  endif()
  add_test(NAME web.touch.${engine}
    COMMAND ${launcher} ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/touch_test.js ${engine}
            ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/touch-run-${engine})
  set_tests_properties(web.touch.${engine} PROPERTIES TIMEOUT 300)
endforeach()
include(${CMAKE_SOURCE_DIR}/cmake/web_report.cmake) # the class report page, report.html
target_link_options(class_report_web PRIVATE -Oz) # for size, as its own code (qbm_report)
# The report page in the other two engines (web.report is Chromium's).
foreach(engine firefox webkit)
  add_test(NAME web.report.${engine}
    COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/report_test.js ${CMAKE_BINARY_DIR}
            ${QBM_NATIVE_DIR}/quaverbustermax ${CMAKE_BINARY_DIR}/report-run-${engine} ${engine})
  set_tests_properties(web.report.${engine} PROPERTIES TIMEOUT 300)
endforeach()
