# The class report as a page of the web edition (report.html): the report code of the terminal
# command, built into a small module of its own. It holds neither the game nor the virtual PC
# and never waits for the browser, so it needs no Asyncify; the page hands it the files' bytes
# and takes back the HTML page and the CSV.
#
# statistics.cpp also holds the game's routines that stamp and time a record; the report never
# calls them, and the linker drops them with what they would need of the program.
set(QBM_REPORT_WEB_SOURCES
  src/report/web/report_web.cpp src/report/report.cpp src/report/render_text.cpp
  src/report/render_html.cpp src/stats/statistics.cpp src/pc/cp437.cpp)
list(TRANSFORM QBM_REPORT_WEB_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_executable(class_report_web ${QBM_REPORT_WEB_SOURCES})
target_include_directories(class_report_web PRIVATE ${CMAKE_SOURCE_DIR}/src)
# Built for size, as the native command's report code is: it runs once a report.
target_compile_options(class_report_web PRIVATE -Oz)
set_target_properties(class_report_web PROPERTIES OUTPUT_NAME class_report SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(class_report_web PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createClassReport
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0
  "-sEXPORTED_FUNCTIONS=_malloc,_free,_qbm_report_read_limit,_qbm_report_run,_qbm_report_output,_qbm_report_output_size")
# The report catches no exception, so it goes without the JavaScript exception support that the
# game is built with (every call that might throw would go through JavaScript).
foreach(property COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(options class_report_web ${property})
  list(REMOVE_ITEM options -fexceptions)
  set_target_properties(class_report_web PROPERTIES ${property} "${options}")
endforeach()

# The page's own files, beside the game's.
file(GLOB QBM_REPORT_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/report/web/page/*)
set(QBM_REPORT_PAGE_OUTPUTS "")
foreach(f ${QBM_REPORT_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${f})
  list(APPEND QBM_REPORT_PAGE_OUTPUTS ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(report_page ALL DEPENDS ${QBM_REPORT_PAGE_OUTPUTS} class_report_web)

# The service worker keeps the report page too (cmake/service_worker.cmake lists its files), so
# it is written again whenever they change.
if(TARGET web_page)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sw.js APPEND
    DEPENDS ${QBM_REPORT_PAGE_OUTPUTS} class_report_web)
  add_dependencies(web_page report_page)
endif()

# The page in headless Chromium, its table and CSV against the native `report` command's.
add_test(NAME web.report
  COMMAND ${QBM_NODE} ${CMAKE_SOURCE_DIR}/tests/web/report_test.js ${CMAKE_BINARY_DIR}
          ${QBM_NATIVE_DIR}/quaverbustermax ${CMAKE_BINARY_DIR}/report-run)
set_tests_properties(web.report PROPERTIES TIMEOUT 300)
