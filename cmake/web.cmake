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
# The same libraries from the same folder lists (CMakeLists.txt), so that a file added to a layer
# is built here too. The sources the tools generate come from the native stage.

# Exceptions stay JavaScript exceptions: wasm exceptions together with Asyncify break the
# optimiser. Asyncify needs no threads, and without threads no special server headers.
set(QBM_WEB_FLAGS -fexceptions)
add_compile_options(${QBM_WEB_FLAGS})
add_link_options(-fexceptions)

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

qbm_layer(qbm_pc DIRS ${QBM_PC_DIRS})

qbm_layer(qbm_program DIRS ${QBM_PROGRAM_DIRS})
target_link_libraries(qbm_program PUBLIC qbm_pc PRIVATE qbm_art)

qbm_layer(qbm_host DIRS ${QBM_HOST_DIRS})
target_link_libraries(qbm_host PUBLIC qbm_pc PRIVATE qbm_font qbm_web_headers)
# The speaker's samples come out the same on every machine, and its shortcuts are exact, only with
# every product rounded on its own: no fused multiply-adds there.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/host/audio/speaker_synth.cpp
                            PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

qbm_layer(qbm_report DIRS ${QBM_REPORT_DIRS})
target_link_libraries(qbm_report PUBLIC qbm_host qbm_program PRIVATE qbm_web_headers)

# ---- the headless host for node --------------------------------------------------------------
# Files through node's own file system (NODERAWFS), so a script test runs it as it runs the
# native program. There is no libpng: `screen` writes PNGs with uncompressed deflate blocks.
qbm_layer(qbm_headless DIRS ${QBM_HEADLESS_DIRS} EXCLUDE "/png_writer\\.cpp$")
target_link_libraries(qbm_headless PUBLIC qbm_host qbm_program)

set(QBM_NODE_DIR ${CMAKE_BINARY_DIR}/node)
add_executable(quaverbustermax_node ${CMAKE_SOURCE_DIR}/src/main.cpp)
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
set(QBM_WEB_HOST_SOURCES "")
foreach(dir ${QBM_WEB_DIRS})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  list(APPEND QBM_WEB_HOST_SOURCES ${found})
endforeach()
set(QBM_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/host/web/page)
add_executable(quaverbustermax_web ${QBM_WEB_HOST_SOURCES})
target_link_libraries(quaverbustermax_web PRIVATE qbm_host qbm_program)
set_target_properties(quaverbustermax_web PROPERTIES OUTPUT_NAME quaverbustermax
  SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The program waits for the browser at one point (the host's wait); Asyncify unwinds the stack
# there and winds it up again when the page calls back.
target_link_options(quaverbustermax_web PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createQuaverbustermax
  -sEXPORTED_RUNTIME_METHODS=FS,ccall -lidbfs.js -sEXIT_RUNTIME=1)

# The page's own files, the help file, and a service worker that knows what to keep offline.
file(GLOB QBM_PAGE_FILES CONFIGURE_DEPENDS ${QBM_PAGE_DIR}/*)
list(FILTER QBM_PAGE_FILES EXCLUDE REGEX "/sw\\.js\\.in$")
set(QBM_PAGE_OUTPUTS "")
foreach(f ${QBM_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${f})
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
# The page in headless Chromium (tests/web: `npm ci` there first).
add_test(NAME web.browser
  COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/browser_test.js ${CMAKE_BINARY_DIR}
          ${QBM_NATIVE_DIR}/quaverbustermax ${CMAKE_BINARY_DIR}/browser-run)
set_tests_properties(web.browser PROPERTIES TIMEOUT 300)
include(${CMAKE_SOURCE_DIR}/cmake/web_report.cmake) # the class report page, report.html
