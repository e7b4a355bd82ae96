# sys_add_library(<name> [TESTING] [SHIPPED] [APART] [ONLY <shipped target>] <STATIC|SHARED|MODULE|OBJECT|INTERFACE> [EXCLUDE_FROM_ALL] [sources...])
# The project's libraries are declared with this helper rather than add_library:
# it makes the library and records it for its deliverable, the first folder of
# the path it is declared in (dockui, platform, ispture ...), in the global
# property SYS_LIBRARIES_<deliverable> (and the target property SYS_DELIVERABLE).
# TESTING marks a library made only for tests (doubles, fixtures, test schemas,
# the tools' support): no deliverable may link it, and a deliverable that links
# its recorded libraries (sys_link_recorded_libraries) leaves it out. A library
# that only tests and tools link must carry the mark (sys_apply_build_roles
# checks it). SHIPPED marks a library whose code lies in tests/ or testing/
# folders and ships all the same (ispture's offline harness), which
# sys_link_recorded_libraries would otherwise refuse. APART keeps the library's sources out of unity batches, one source
# a unit (see "Unity builds" in BuildRoles.cmake for when a library needs it).
# ONLY names the one shipped library of the deliverable that takes it, where a
# deliverable ships several builds of one source set (codescan and codescanqr);
# without it every shipped library of the deliverable takes it.
function(sys_add_library name)
  set(args ${ARGN})
  set(testing FALSE)
  set(apart FALSE)
  set(shipped FALSE)
  set(only "")
  while(args)
    list(GET args 0 first)
    if(first STREQUAL "TESTING")
      set(testing TRUE)
    elseif(first STREQUAL "SHIPPED")
      set(shipped TRUE)
    elseif(first STREQUAL "APART")
      set(apart TRUE)
    elseif(first STREQUAL "ONLY")
      list(POP_FRONT args)
      list(GET args 0 only)
    else()
      break()
    endif()
    list(POP_FRONT args)
  endwhile()
  add_library(${name} ${args})
  _sys_first_folder(deliverable)
  set_property(GLOBAL APPEND PROPERTY SYS_LIBRARIES_${deliverable} ${name})
  set_target_properties(${name} PROPERTIES SYS_DELIVERABLE "${deliverable}" SYS_TESTING ${testing}
    SYS_SHIPPED ${shipped})
  if(apart)
    set_target_properties(${name} PROPERTIES SYS_UNITY_APART TRUE)
  endif()
  if(only)
    set_target_properties(${name} PROPERTIES SYS_ONLY_IN "${only}")
  endif()
endfunction()

# _sys_first_folder(<out>): the first folder of the path the calling
# CMakeLists.txt lies in, from the repository root (dockui for
# dockui/presenter/widgets.card); empty at the top. It names a library's
# deliverable and is a test's default label.
function(_sys_first_folder out)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX MATCH "^[^/]+" first "${folder}")
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

# sys_deliverable(<target>): <target> is one of the deliverables (the README's
# table), called where it is declared. The build roles take what the
# deliverables link as product code (BuildRoles.cmake), and the layout check
# lets them keep the names they ship under.
# sys_runtime_library(<target>): a library that the deliverables open by file
# name at run time, which no link names: product code like what they link.
function(sys_deliverable target)
  set_property(GLOBAL APPEND PROPERTY SYS_DELIVERABLES ${target})
endfunction()

function(sys_runtime_library target)
  set_property(GLOBAL APPEND PROPERTY SYS_RUNTIME_LIBRARIES ${target})
endfunction()

# The files a target's code comes from, from the repository root: its own
# sources, generated ones left out; with INPUTS, also what its generated sources
# are generated from (the SYS_SOURCE_INPUTS property that the generating helpers
# set: .proto files, .inject files).
function(_sys_source_files target out)
  cmake_parse_arguments(S "INPUTS" "" "" ${ARGN})
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    set(sources "")
  endif()
  if(S_INPUTS)
    get_target_property(inputs ${target} SYS_SOURCE_INPUTS)
    if(inputs)
      list(APPEND sources ${inputs})
    endif()
  endif()
  set(result "")
  foreach(s ${sources})
    if(s MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${s}" generated)
    if(NOT generated)
      file(RELATIVE_PATH s ${PROJECT_SOURCE_DIR} ${s})
      list(APPEND result ${s})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# TRUE when every file a library's code comes from lies in a tests/ or testing/
# folder (and there is at least one).
function(_sys_has_test_inputs_only target out)
  _sys_source_files(${target} inputs INPUTS)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT inputs)
    return()
  endif()
  foreach(s ${inputs})
    if(NOT s MATCHES "(^|/)(tests|testing)/")
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# sys_link_recorded_libraries(<target>)
# Links into <target> every library recorded for its deliverable (see
# sys_add_library), each whole, so that code nothing in the
# target calls yet stays in it: the libraries with code of their own, less those
# marked TESTING and the target itself, by name. Called (by sys_ship_library)
# once every library of the deliverable is declared; a library whose code comes only from tests/ or
# testing/ folders and that lacks the TESTING mark (or SHIPPED) stops the
# configuration.
function(sys_link_recorded_libraries target)
  get_target_property(deliverable ${target} SYS_DELIVERABLE)
  get_property(recorded GLOBAL PROPERTY SYS_LIBRARIES_${deliverable})
  set(libraries "")
  foreach(library ${recorded})
    get_target_property(type ${library} TYPE)
    get_target_property(testing ${library} SYS_TESTING)
    get_target_property(only ${library} SYS_ONLY_IN)
    if(library STREQUAL target OR testing OR type STREQUAL "INTERFACE_LIBRARY"
       OR (only AND NOT only STREQUAL target))
      continue()
    endif()
    if(NOT type STREQUAL "STATIC_LIBRARY")
      message(FATAL_ERROR "${target} links the libraries recorded for ${deliverable} whole, "
        "which takes static libraries: ${library} is a ${type}")
    endif()
    get_target_property(shipped ${library} SYS_SHIPPED)
    _sys_has_test_inputs_only(${library} test_only)
    if(test_only AND NOT shipped)
      _sys_source_files(${library} inputs INPUTS)
      list(JOIN inputs ", " inputs)
      message(FATAL_ERROR "${library} is made of test code only (${inputs}) but is not declared TESTING, "
        "so ${target} would ship it: declare it with sys_add_library(${library} TESTING ...) "
        "(TESTING in sys_proto_library and the other library helpers)")
    endif()
    list(APPEND libraries ${library})
  endforeach()
  list(SORT libraries)
  sys_link_whole(${target} ${libraries})
endfunction()

# sys_link_whole(<target> <static library>...)
# Links each library into <target> whole, every object of it, whether or not
# <target> calls it (entry points that only a loader or a descriptor pool
# reaches), and records them on <target> (SYS_TAKEN_WHOLE).
# The archives go whole through linker options rather than LINK_LIBRARY
# features: a library that other libraries of the target depend on cannot be
# linked both with and without a feature. One option list: options are
# de-duplicated, so the switches appear once.
function(sys_link_whole target)
  set(whole "")
  foreach(library ${ARGN})
    list(APPEND whole "$<TARGET_FILE:${library}>")
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive")
  set_property(TARGET ${target} APPEND PROPERTY SYS_TAKEN_WHOLE ${ARGN})
endfunction()

# sys_export_only(<target> <version script>)
# Only the symbols that the linker version script (relative to the calling
# folder) names leave the shared library <target>; every symbol must resolve
# at link time, and <target> relinks when the script changes.
function(sys_export_only target script)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# sys_ship_library(<target> [EXPORTS <version script>] [HIDDEN [VISIBLE <library>...]]
#                  [NO_UNDEFINED] [KEEP_PRIVATE <library>...])
# Makes <target>, declared with sys_add_library in its deliverable's folder (or
# an executable, declared with add_executable there: its deliverable is then the
# first folder of the calling CMakeLists.txt, as sys_add_library records it), one
# of the deliverables (sys_deliverable) and links into it every library recorded
# for the deliverable, each whole (sys_link_recorded_libraries). The link is made
# when the configuration of the deliverable's top folder ends, so it takes every
# library declared anywhere below that folder, before or after this call: a
# component's library is in the shipped library as soon as it is declared.
# What leaves the library is stated here, the same way for every deliverable:
#   EXPORTS       a linker version script, relative to the calling folder, that
#                 names the dynamic symbols (sys_export_only; implies
#                 NO_UNDEFINED).
#   HIDDEN        the library and every library it takes whole are compiled
#                 with hidden visibility (inline functions too), so only what
#                 is marked for export or named by EXPORTS leaves it.
#   VISIBLE       libraries taken whole that keep default visibility under
#                 HIDDEN, because all they declare is exported (schemas whose
#                 messages callers of the library use).
#   NO_UNDEFINED  every symbol must resolve at link time.
#   KEEP_PRIVATE  static libraries of other folders linked into <target> whose
#                 symbols stay inside it (--exclude-libs), for a host that
#                 brings its own copy.
function(sys_ship_library target)
  cmake_parse_arguments(S "HIDDEN;NO_UNDEFINED" "EXPORTS" "KEEP_PRIVATE;VISIBLE" ${ARGN})
  get_property(recorded TARGET ${target} PROPERTY SYS_DELIVERABLE SET)
  if(NOT recorded)
    _sys_first_folder(deliverable)
    set_target_properties(${target} PROPERTIES SYS_DELIVERABLE "${deliverable}")
  endif()
  get_target_property(deliverable ${target} SYS_DELIVERABLE)
  sys_deliverable(${target})
  if(S_EXPORTS)
    cmake_path(ABSOLUTE_PATH S_EXPORTS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endif()
  set_target_properties(${target} PROPERTIES _SYS_SHIP_EXPORTS "${S_EXPORTS}" _SYS_SHIP_HIDDEN "${S_HIDDEN}"
    _SYS_SHIP_VISIBLE "${S_VISIBLE}" _SYS_SHIP_NO_UNDEFINED "${S_NO_UNDEFINED}"
    _SYS_SHIP_KEEP_PRIVATE "${S_KEEP_PRIVATE}")
  # A deferred call's arguments are read when it runs: the values go in now.
  cmake_path(APPEND PROJECT_SOURCE_DIR "${deliverable}" OUTPUT_VARIABLE folder)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${folder}]] CALL _sys_ship_now [[${target}]])")
endfunction()

# The link and the visibility of a shipped library (sys_ship_library), once
# every library of its deliverable is declared.
function(_sys_ship_now target)
  foreach(option EXPORTS HIDDEN VISIBLE NO_UNDEFINED KEEP_PRIVATE)
    get_target_property(S_${option} ${target} _SYS_SHIP_${option})
  endforeach()
  sys_link_recorded_libraries(${target})
  if(S_EXPORTS)
    sys_export_only(${target} ${S_EXPORTS})
  elseif(S_NO_UNDEFINED)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  if(S_HIDDEN)
    get_target_property(taken ${target} SYS_TAKEN_WHOLE)
    foreach(library ${S_VISIBLE})
      if(NOT library IN_LIST taken)
        message(FATAL_ERROR "sys_ship_library(${target}): VISIBLE ${library} is not a library it takes whole")
      endif()
    endforeach()
    list(REMOVE_ITEM taken ${S_VISIBLE})
    foreach(t ${target} ${taken})
      set_target_properties(${t} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endforeach()
  endif()
  if(S_KEEP_PRIVATE)
    set(archives "")
    foreach(library ${S_KEEP_PRIVATE})
      list(APPEND archives "lib${library}.a")
    endforeach()
    list(JOIN archives ":" archives)
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,${archives}")
  endif()
endfunction()

# Writes <build>/target-folders.txt for the layout check (scripts/tests/layout_test.py):
# a line per library ("library"), per test, benchmark or fuzz executable ("test")
# and per other executable (tools, generators: "executable") of the project,
# "<kind>\t<name>\t<declaring folder>\t<source;source...>", paths from the
# repository root, generated sources left out; then the line again as
# "shipped\t..." for each library marked SHIPPED, and a line
# "deliverable\t<name>\t<declaring folder>" per deliverable (sys_deliverable).
# Called once every target exists.
function(sys_write_target_folders)
  _sys_targets_below(${PROJECT_SOURCE_DIR} all)
  set(lines "")
  set(shipped_lines "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(role ${t} SYS_ROLE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      set(kind library)
    elseif(type STREQUAL "EXECUTABLE" AND role STREQUAL "test")
      set(kind test)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind executable)
    else()
      continue()
    endif()
    _sys_source_files(${t} own)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(APPEND lines "${kind}\t${t}\t${folder}\t${own}\n")
    if(kind STREQUAL "library")
      get_target_property(shipped ${t} SYS_SHIPPED)
      if(shipped)
        string(APPEND shipped_lines "shipped\t${t}\t${folder}\t${own}\n")
      endif()
    endif()
  endforeach()
  string(APPEND lines "${shipped_lines}")
  get_property(deliverables GLOBAL PROPERTY SYS_DELIVERABLES)
  foreach(t ${deliverables})
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(APPEND lines "deliverable\t${t}\t${folder}\t\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/target-folders.txt "${lines}")
endfunction()
