# sys_add_library(<name> <STATIC|SHARED|MODULE|OBJECT|INTERFACE> [EXCLUDE_FROM_ALL] [sources...])
# The project's libraries are declared with this helper rather than add_library:
# it makes the library and records it for its deliverable, the first folder of
# the path it is declared in (dockui, platform, ispture ...), in the global
# property SYS_LIBRARIES_<deliverable>.
function(sys_add_library name)
  add_library(${name} ${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX MATCH "^[^/]+" deliverable "${folder}")
  set_property(GLOBAL APPEND PROPERTY SYS_LIBRARIES_${deliverable} ${name})
endfunction()

# Writes <build>/target-folders.txt for the layout check (scripts/tests/layout_test.py):
# a line per library and per test, benchmark or fuzz executable of the project,
# "<kind>\t<name>\t<declaring folder>\t<source;source...>", paths from the
# repository root, generated sources left out. Called once every target exists.
function(sys_write_target_folders)
  _sys_targets_below(${PROJECT_SOURCE_DIR} all)
  set(lines "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(role ${t} SYS_ROLE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      set(kind library)
    elseif(type STREQUAL "EXECUTABLE" AND role STREQUAL "test")
      set(kind test)
    else()
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(own "")
    foreach(s ${sources})
      if(s MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${s}" generated)
      if(generated)
        continue()
      endif()
      file(RELATIVE_PATH s ${PROJECT_SOURCE_DIR} ${s})
      list(APPEND own ${s})
    endforeach()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(APPEND lines "${kind}\t${t}\t${folder}\t${own}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/target-folders.txt "${lines}")
endfunction()
