# The layers' libraries (ARCHITECTURE.md, "The layers"). Every layer is a static library of its
# folders under src/ that links only the libraries right below it, and the build holds that in
# three ways:
#
# - Each library compiles against an include root of its own, a folder in the build tree with a
#   link to every header it may include: its own folders' and those of the libraries it links,
#   and nothing else. An include of a header from above or from a peer is "No such file".
#   (A folder named `private` is seen by its own library alone.)
# - Each library links alone: its link check `NAME_links` is an executable made of the whole
#   library (every object, used or not) and only what it links, and an executable's link refuses
#   an undefined symbol. A call upwards fails to link there even where its declaration was reached
#   some other way.
# - tests/check_includes.sh, which reads every include under src/ against the table of layers
#   (and keeps SDL and libpng to their hosts), is a step of the build too (CMakeLists.txt).
#
# The executables above the layers (main.cpp), the tests, benchmarks and fuzzers see all of src/.

option(QBM_LINK_CHECKS "Link each layer's library alone, with undefined symbols refused" ON)

set(QBM_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)
set(QBM_LINK_CHECK_DIR ${CMAKE_BINARY_DIR}/link-checks)
set(QBM_LINK_CHECK_MAIN ${QBM_LINK_CHECK_DIR}/link_check_main.cpp)
if(NOT EXISTS ${QBM_LINK_CHECK_MAIN})
  file(WRITE ${QBM_LINK_CHECK_MAIN}
    "// A layer's link check: the whole library and what it links, and this empty entry.\n"
    "int main() { return 0; }\n")
endif()

# The folders whose headers TARGET may include: FOLDERS (under src/) and what every library in
# LINKS may include, less the others' private folders. Makes TARGET's include root of them and
# keeps the list (without private folders) for the libraries that will link TARGET.
function(qbm_include_root target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FOLDERS;LINKS")
  set(visible ${ARG_FOLDERS})
  foreach(library ${ARG_LINKS})
    if(TARGET ${library})
      get_target_property(below ${library} QBM_VISIBLE_FOLDERS)
      if(below)
        list(APPEND visible ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES visible)

  # The root is made again at every configure, so that a header removed from src/ goes from it.
  # A header added to a folder makes the build configure again (CONFIGURE_DEPENDS).
  set(root ${QBM_INCLUDE_ROOTS}/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder ${visible})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})

  list(FILTER visible EXCLUDE REGEX "(^|/)private$")
  set_property(TARGET ${target} PROPERTY QBM_VISIBLE_FOLDERS "${visible}")
endfunction()

# qbm_layer(NAME DIRS folder... [SOURCES file...] [EXCLUDE regex] [LINKS library...]
#           [PRIVATE_LINKS library...])
# A layer's library: the .cpp files of its folders (or SOURCES alone, where given) less those
# matching EXCLUDE; it links LINKS (the layers right below it) and PRIVATE_LINKS (generated data,
# outside libraries), and its include root holds its own headers and those of LINKS.
function(qbm_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "EXCLUDE" "DIRS;SOURCES;LINKS;PRIVATE_LINKS")
  set(sources ${ARG_SOURCES})
  if(NOT ARG_SOURCES)
    foreach(dir ${ARG_DIRS})
      file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
      list(APPEND sources ${dir_sources})
    endforeach()
  endif()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  qbm_include_root(${name} FOLDERS ${ARG_DIRS} LINKS ${ARG_LINKS})
  set_property(GLOBAL APPEND PROPERTY QBM_LAYER_LIBRARIES ${name})

  # The browser build's native stage links the same libraries natively and checks them there.
  if(QBM_LINK_CHECKS AND NOT EMSCRIPTEN)
    add_executable(${name}_links ${QBM_LINK_CHECK_MAIN})
    target_link_libraries(${name}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    # Only the link matters: the executable never runs, and goes without its symbols.
    target_link_options(${name}_links PRIVATE -s)
    set_target_properties(${name}_links PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QBM_LINK_CHECK_DIR})
  endif()
endfunction()
