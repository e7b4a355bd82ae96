# Build roles and shared precompiled headers, applied once every target exists
# (sys_apply_build_roles() at the end of the top-level CMakeLists.txt).
#
# Product code is every deliverable and everything it links (the platform
# stand-ins, the shared runtime, the generated protocol code): it keeps the build
# type's optimisation and debug information. Test code is every test, benchmark
# and fuzz-replay executable, the tools, and the libraries that only they link:
# none of it ships, and it is most of what the build compiles, so it compiles at
# SYS_TEST_OPTIMIZATION and, where its executables are stripped of debug sections
# anyway (see SYS_TEST_DEBUG_INFO), without debug information. A Release tree
# (scripts/bench) and the fuzz tree compile everything alike.
#
# With clang, the targets also share precompiled headers of what nearly all of
# their units include (sys_pch_layer below); clang instantiates the headers'
# templates once, in the PCH.

# The deliverables and the libraries they open by file name at run time say so
# where they are declared (sys_deliverable and sys_runtime_library,
# Library.cmake); they and what they link are product code.

# Measured on this tree: clang compiles test code fastest without optimisation;
# g++ is fastest at -Og (its -O0 emits more code than -Og inlines away).
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR SYS_FUZZ)
  set(_sys_default_test_opt "")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_sys_default_test_opt "-O0")
else()
  set(_sys_default_test_opt "-Og")
endif()
set(SYS_TEST_OPTIMIZATION "${_sys_default_test_opt}" CACHE STRING
  "Optimisation of test code (tests, their libraries, tools); empty: as product code")

# Every target of the build, from the top directory down.
function(_sys_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _sys_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets named by a target's link lists (the markers of links made from
# another directory are skipped); aliases resolve to the target they name.
function(_sys_link_items target out)
  set(items "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} ${property})
    if(links)
      list(APPEND items ${links})
    endif()
  endforeach()
  set(result "")
  foreach(item ${items})
    if(item MATCHES "^::@")
      continue()
    endif()
    # A generator expression ($<LINK_ONLY:a>, $<LINK_LIBRARY:WHOLE_ARCHIVE,a,b>, a
    # condition) counts with every target it names: taking a library as linked
    # when it may not be only keeps it at the product's optimisation.
    set(names ${item})
    if(item MATCHES "\\$<")
      string(REGEX REPLACE "[$<>:,]+" ";" names "${item}")
    endif()
    foreach(name ${names})
      if(NOT TARGET "${name}")
        continue()
      endif()
      get_target_property(aliased ${name} ALIASED_TARGET)
      if(aliased)
        set(name ${aliased})
      endif()
      list(APPEND result ${name})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The link closure of one target (itself included), imported targets too;
# remembered, since every target asks for its own.
function(_sys_closure_of t out)
  get_property(known GLOBAL PROPERTY SYS_CLOSURE_${t} SET)
  if(known)
    get_property(closure GLOBAL PROPERTY SYS_CLOSURE_${t})
    set(${out} ${closure} PARENT_SCOPE)
    return()
  endif()
  # Static libraries may link each other in a cycle: a target met again while its
  # closure is being made counts as itself alone.
  set_property(GLOBAL PROPERTY SYS_CLOSURE_${t} ${t})
  set(closure ${t})
  _sys_link_items(${t} next)
  foreach(n ${next})
    _sys_closure_of(${n} below)
    list(APPEND closure ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY SYS_CLOSURE_${t} ${closure})
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# The link closure of the given targets, project targets only unless WITH_IMPORTED.
function(_sys_link_closure out)
  cmake_parse_arguments(C "WITH_IMPORTED" "" "TARGETS" ${ARGN})
  set(seen "")
  foreach(t ${C_TARGETS})
    _sys_closure_of(${t} closure)
    list(APPEND seen ${closure})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  if(NOT C_WITH_IMPORTED)
    set(own "")
    foreach(t ${seen})
      get_target_property(imported ${t} IMPORTED)
      if(NOT imported)
        list(APPEND own ${t})
      endif()
    endforeach()
    set(seen ${own})
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A precompiled-header host: a target that only compiles the PCH of a header list,
# with the usage requirements of the given libraries (gathered without linking
# them, so that those libraries can use the PCH themselves) and after the
# generation targets that write the generated headers it includes.
function(_sys_pch_host name)
  cmake_parse_arguments(H "PIC" "" "HEADERS;USES;GENERATES;OPTIONS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/sys_pch/${name}.cc)
  if(H_PIC)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header only.\n")
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header only.\nint main() { return 0; }\n")
  endif()
  if(H_PIC)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${source})
  endif()
  _sys_link_closure(closure TARGETS ${H_USES} WITH_IMPORTED)
  foreach(t ${closure})
    get_target_property(imported ${t} IMPORTED)
    foreach(kind INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(values ${t} INTERFACE_${kind})
      if(NOT values)
        continue()
      endif()
      if(kind STREQUAL "INCLUDE_DIRECTORIES")
        if(imported)
          target_include_directories(${name} SYSTEM PRIVATE ${values})
        else()
          target_include_directories(${name} PRIVATE ${values})
        endif()
      elseif(kind STREQUAL "SYSTEM_INCLUDE_DIRECTORIES")
        target_include_directories(${name} SYSTEM PRIVATE ${values})
      elseif(kind STREQUAL "COMPILE_DEFINITIONS")
        target_compile_definitions(${name} PRIVATE ${values})
      else()
        target_compile_options(${name} PRIVATE ${values})
      endif()
    endforeach()
  endforeach()
  foreach(g ${H_GENERATES})
    add_dependencies(${name} ${g})
  endforeach()
  target_compile_options(${name} PRIVATE -pthread ${H_OPTIONS})
  set(pch_headers "")
  foreach(h ${H_HEADERS})
    # An installed header (<gtest/gtest.h>) closes no expression early.
    string(REPLACE ">" "$<ANGLE-R>" h "${h}")
    list(APPEND pch_headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${name} PRIVATE ${pch_headers})
endfunction()

function(_sys_compiles_cxx target out)
  get_target_property(type ${target} TYPE)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(s ${sources})
    if(s MATCHES "\\.(cc|cpp|cxx)$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(sys_apply_build_roles)
  _sys_targets_below(${PROJECT_SOURCE_DIR} all)
  get_property(declared GLOBAL PROPERTY SYS_DELIVERABLES)
  get_property(opened GLOBAL PROPERTY SYS_RUNTIME_LIBRARIES)
  set(deliverables "")
  foreach(d ${declared} ${opened})
    if(TARGET ${d})
      list(APPEND deliverables ${d})
    endif()
  endforeach()
  _sys_link_closure(product TARGETS ${deliverables})

  # Test roots: what the test helpers made, and the tools.
  set(test_roots "")
  foreach(t ${all})
    get_target_property(role ${t} SYS_ROLE)
    get_target_property(dir ${t} SOURCE_DIR)
    if(role STREQUAL "test" OR (dir MATCHES "^${PROJECT_SOURCE_DIR}/tools(/|$)" AND NOT t IN_LIST product))
      list(APPEND test_roots ${t})
    endif()
  endforeach()
  _sys_link_closure(test_closure TARGETS ${test_roots})
  set(test_code "")
  foreach(t ${test_closure})
    if(NOT t IN_LIST product)
      list(APPEND test_code ${t})
    endif()
  endforeach()
  _sys_check_testing_marks("${all}" "${product}" "${test_code}")
  if(TARGET sys_test_pch)
    list(APPEND test_code sys_test_pch)
  endif()

  set(test_options ${SYS_TEST_OPTIMIZATION})
  if(test_options AND NOT SYS_TEST_DEBUG_INFO AND NOT SYS_SANITIZE AND NOT SYS_TSAN AND NOT SYS_FUZZ)
    list(APPEND test_options -g0)
  endif()
  set(test_count 0)
  foreach(t ${test_code})
    _sys_compiles_cxx(${t} compiles)
    if(compiles AND test_options)
      target_compile_options(${t} PRIVATE ${test_options})
      math(EXPR test_count "${test_count} + 1")
    endif()
  endforeach()
  # The roles, one target a line, for whoever wonders how a target is compiled.
  list(SORT product)
  list(SORT test_code)
  list(JOIN product "\n" product_lines)
  list(JOIN test_code "\n" test_lines)
  file(WRITE ${CMAKE_BINARY_DIR}/build-roles.txt
    "# product: the build type's optimisation\n${product_lines}\n# test code: ${test_options}\n${test_lines}\n")
  list(LENGTH product product_count)
  message(STATUS "Build roles: ${product_count} product targets; ${test_count} test-code targets at '${test_options}'")

  if(SYS_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    _sys_shared_pch("${all}" "${product}" "${test_code}" "${test_options}")
  endif()
  if(SYS_UNITY)
    _sys_unity_builds("${all}" "${product}")
  endif()
endfunction()

# The TESTING mark of the libraries declared with sys_add_library against what
# links them: a library that a deliverable links must not carry it, and one that
# only tests and tools link, or whose code comes only from tests/ and testing/
# folders and that no deliverable links, must.
function(_sys_check_testing_marks all product test_code)
  set(faults "")
  foreach(t ${all})
    get_property(declared TARGET ${t} PROPERTY SYS_TESTING SET)
    if(NOT declared)
      continue()
    endif()
    get_target_property(testing ${t} SYS_TESTING)
    if(t IN_LIST product)
      if(testing)
        list(APPEND faults "${t} is declared TESTING, but a deliverable links it")
      endif()
      continue()
    endif()
    if(testing)
      continue()
    endif()
    _sys_has_test_inputs_only(${t} test_only)
    if(t IN_LIST test_code)
      list(APPEND faults "${t} is linked by tests and tools only: declare it TESTING")
    elseif(test_only)
      list(APPEND faults "${t} is made of test code only and no deliverable links it: declare it TESTING")
    endif()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "Libraries made for tests are declared with sys_add_library(<name> TESTING ...) "
      "(TESTING in sys_proto_library and the other library helpers):\n  ${faults}")
  endif()
endfunction()

# Unity builds: a target's C++ sources compile together, up to
# CMAKE_UNITY_BUILD_BATCH_SIZE to a unit, so that the headers they share are parsed,
# and their templates and inline functions compiled, once a batch instead of once a
# source. On in the clang trees outside Release (the g++ sanitizer trees and the
# Release benchmark tree compile one source a unit). Sources that cannot share a
# unit stay apart: C sources, protoc's output (it compiles in batches of its own,
# see ProtoLibrary.cmake), and the libraries declared APART
# (sys_add_library(<name> APART ...), Library.cmake).
#
# A batch is one translation unit, so its sources' file-local names (anonymous
# namespaces, statics) must differ. Product code keeps the names a reader of one
# source expects (each source its own Log(), kTag, kFile): a product target whose
# sources give one file-local name to different things is declared APART and
# compiles one source a unit, rather than have the names renamed. The other
# product targets, whose sources never needed a rename, keep their batches. Test
# code compiles in batches throughout; its file-local names are renamed where that
# is all a batch takes. A test target that
# compiles a product source itself (a fuzz target, a test built with other
# macros) compiles one source a unit, so that no batch asks for names in product
# code.
#
# A library is also declared APART when its sources fail to compile together for
# another reason, or when unity_batches_test (scripts/tests) finds what would
# compile together and still change what the code does: two file-local functions
# of one name and different parameters (a call could reach the other's), a
# using-directive or a macro that reaches the sources after it. A test executable
# also stays apart while its tests depend on the order they run in: CMake links a
# target's batches last one first, so the tests of a later batch would run before
# those of an earlier one. And a target stays apart whose sources set, each for
# itself, a macro that a shared header reads where it is expanded (the speech
# front end's network kernels name themselves in the kernel error messages that
# way): which value a source gets would depend on the order of the batch.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_sys_default_unity ON)
else()
  set(_sys_default_unity OFF)
endif()
option(SYS_UNITY "Compile each target's sources together in batches" ${_sys_default_unity})
function(_sys_unity_builds all product)
  # What the product targets compile, by absolute path.
  foreach(t ${product})
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
      set("_sys_product_source:${s}" TRUE)
    endforeach()
  endforeach()
  set(count 0)
  foreach(t ${all})
    get_target_property(apart ${t} SYS_UNITY_APART)
    if(apart)
      continue()
    endif()
    _sys_compiles_cxx(${t} compiles)
    if(NOT compiles)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(paths "")
    set(takes_product FALSE)
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
      list(APPEND paths ${s})
      if(DEFINED "_sys_product_source:${s}")
        set(takes_product TRUE)
      endif()
    endforeach()
    # A test target that compiles a product source itself compiles one source a unit.
    if(takes_product AND NOT t IN_LIST product)
      continue()
    endif()
    set(together 0)
    foreach(s ${paths})
      if(s MATCHES "\\.pb\\.cc$" OR s MATCHES "\\.c$")
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      elseif(s MATCHES "\\.(cc|cpp|cxx)$")
        math(EXPR together "${together} + 1")
      endif()
    endforeach()
    if(together GREATER 1)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  message(STATUS "Unity builds: ${count} targets compile their sources together")
endfunction()

# With clang, the targets share precompiled headers, in layers. A layer is
# declared with its header and the libraries whose headers it holds:
#
# sys_pch_layer(<name> HEADER <header> [OVER <layer> ...] [USES <library> ...])
#   HEADER is a path from the declaring folder. A layer OVER others holds their
#   headers too (its header includes theirs), so it needs their USES as well.
#
# "std" (the standard library, support/pch/std.h) and "base" (std and the
# protobuf runtime, support/pch/base.h) serve every target; the owners of the
# other layers declare them beside their headers (the toolkit's in
# platform/toolkit/, dockui's in dockui/framework/). A folder says which of those
# its targets, and the targets of the folders below it, may take, richest first:
#
# sys_use_pch_layers(<layer> ...)
#
# A layer serves only targets that link everything whose headers it holds, so
# that a unit sees no header its target could not include; a target takes the
# first of its folder's layers, then base, then std, that it can. A PCH must
# match a unit's position-independence, optimisation, macros and symbol
# visibility, so each layer comes in variants: product code as executable (PIE)
# or library (PIC); test code (PIC, with the test framework's headers before the
# layer's: one variant serves all of it, since it needs no PIE and the test
# framework's headers are installed ones that any unit may include); each with
# the default or the hidden visibility. A variant is made only when a target
# uses it. Targets with compile options of their own beyond warnings take none.
define_property(DIRECTORY PROPERTY SYS_PCH_LAYERS INHERITED)
define_property(TARGET PROPERTY SYS_PCH_LAYERS INHERITED)

function(sys_pch_layer name)
  cmake_parse_arguments(L "" "HEADER" "OVER;USES" ${ARGN})
  if(NOT L_HEADER)
    message(FATAL_ERROR "sys_pch_layer(${name}): HEADER is required")
  endif()
  get_property(known GLOBAL PROPERTY SYS_PCH_LAYER_HEADER_${name} SET)
  if(known)
    message(FATAL_ERROR "sys_pch_layer(${name}): the layer is declared twice")
  endif()
  get_filename_component(header ${L_HEADER} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY SYS_PCH_LAYER_HEADER_${name} ${header})
  set_property(GLOBAL PROPERTY SYS_PCH_LAYER_OVER_${name} ${L_OVER})
  set_property(GLOBAL PROPERTY SYS_PCH_LAYER_OWN_USES_${name} ${L_USES})
  set_property(GLOBAL APPEND PROPERTY SYS_PCH_LAYER_NAMES ${name})
endfunction()

function(sys_use_pch_layers)
  set_property(DIRECTORY PROPERTY SYS_PCH_LAYERS ${ARGN})
endfunction()

sys_pch_layer(std HEADER ${CMAKE_CURRENT_LIST_DIR}/support/pch/std.h)
sys_pch_layer(base HEADER ${CMAKE_CURRENT_LIST_DIR}/support/pch/base.h USES protobuf::libprotobuf)

# The libraries a layer needs: those of the layers it is over, in order, then
# its own.
function(_sys_pch_layer_uses layer out)
  get_property(declared GLOBAL PROPERTY SYS_PCH_LAYER_HEADER_${layer} SET)
  if(NOT declared)
    message(FATAL_ERROR "The precompiled-header layer ${layer} is not declared (sys_pch_layer)")
  endif()
  get_property(over GLOBAL PROPERTY SYS_PCH_LAYER_OVER_${layer})
  get_property(own GLOBAL PROPERTY SYS_PCH_LAYER_OWN_USES_${layer})
  set(uses "")
  foreach(lower ${over})
    _sys_pch_layer_uses(${lower} lower_uses)
    list(APPEND uses ${lower_uses})
  endforeach()
  list(APPEND uses ${own})
  set(${out} ${uses} PARENT_SCOPE)
endfunction()

function(_sys_shared_pch all product test_code test_options)
  # The compile options the test framework gives its users.
  set(_SYS_GTEST_OPTIONS "")
  if(TARGET GTest::gtest)
    get_target_property(_SYS_GTEST_OPTIONS GTest::gtest INTERFACE_COMPILE_OPTIONS)
    if(NOT _SYS_GTEST_OPTIONS)
      set(_SYS_GTEST_OPTIONS "")
    endif()
  endif()
  get_property(layers GLOBAL PROPERTY SYS_PCH_LAYER_NAMES)
  foreach(layer ${layers})
    _sys_pch_layer_uses(${layer} _SYS_PCH_USES_${layer})
  endforeach()
  foreach(layer ${layers})
    set(usable_${layer} TRUE)
    foreach(u ${_SYS_PCH_USES_${layer}})
      if(NOT TARGET ${u})
        set(usable_${layer} FALSE)
      endif()
    endforeach()
    # The generation of the protocol libraries whose headers the layer holds.
    set(protos "")
    foreach(u ${_SYS_PCH_USES_${layer}})
      if(TARGET ${u})
        get_target_property(g ${u} SYS_PROTO_GENERATE_TARGET)
        if(g)
          list(APPEND protos ${u})
        endif()
      endif()
    endforeach()
    set(generates_${layer} "")
    if(protos)
      _sys_link_closure(closure TARGETS ${protos})
      foreach(t ${closure})
        get_target_property(g ${t} SYS_PROTO_GENERATE_TARGET)
        if(g)
          list(APPEND generates_${layer} ${g})
        endif()
      endforeach()
    endif()
  endforeach()
  get_property(global_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)

  set(consumers "")
  foreach(t ${all})
    _sys_compiles_cxx(${t} compiles)
    if(NOT compiles)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(t IN_LIST product)
      set(role product)
    elseif(t IN_LIST test_code)
      set(role test)
    else()
      continue()
    endif()
    # A target that makes a PCH of its own keeps it.
    get_target_property(own_pch ${t} PRECOMPILE_HEADERS)
    if(own_pch)
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    set(own_options FALSE)
    foreach(o ${options})
      if(o MATCHES "^-[fm]" AND NOT o IN_LIST global_options)
        set(own_options TRUE)
      endif()
    endforeach()
    if(own_options)
      continue()
    endif()
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    get_target_property(inlines_hidden ${t} VISIBILITY_INLINES_HIDDEN)
    set(visibility_suffix "")
    set(visibility_options "")
    if(visibility)
      set(visibility_suffix _${visibility})
      list(APPEND visibility_options -fvisibility=${visibility})
    endif()
    if(inlines_hidden)
      string(APPEND visibility_suffix _inlines_hidden)
      list(APPEND visibility_options -fvisibility-inlines-hidden)
    endif()
    get_property(own_layers TARGET ${t} PROPERTY SYS_PCH_LAYERS)
    _sys_closure_of(${t} closure)
    # Product code as it compiles: executables PIE, libraries PIC. Test code has
    # one variant, with the test framework's headers and position-independent:
    # its executables compile as PIC too, and its targets that do not link the
    # test framework (tools, benchmarks, fuzz replays) get its one macro, so
    # that they can take the same PCH.
    set(extra_options_${t} "")
    if(role STREQUAL "test")
      set(variant _test_gtest)
      if(type STREQUAL "EXECUTABLE")
        list(APPEND extra_options_${t} -fPIC)
      endif()
      if(NOT ("GTest::gmock" IN_LIST closure OR "GTest::gtest" IN_LIST closure))
        list(APPEND extra_options_${t} ${_SYS_GTEST_OPTIONS})
      endif()
    elseif(type STREQUAL "EXECUTABLE")
      set(variant _${role}_program)
    else()
      set(variant _${role}_library)
    endif()
    set(candidates "")
    foreach(layer ${own_layers} base std)
      if(NOT DEFINED usable_${layer})
        message(FATAL_ERROR "${t} may take the precompiled-header layer ${layer} (sys_use_pch_layers), "
          "which no sys_pch_layer declares")
      endif()
      if(NOT usable_${layer})
        continue()
      endif()
      set(fits TRUE)
      foreach(u ${_SYS_PCH_USES_${layer}})
        if(NOT u IN_LIST closure)
          set(fits FALSE)
          break()
        endif()
      endforeach()
      if(fits)
        list(APPEND candidates ${layer})
      endif()
    endforeach()
    list(APPEND consumers ${t})
    set(candidates_${t} ${candidates})
    set(suffix_${t} ${variant}${visibility_suffix})
    set(variant_${t} ${variant})
    set(visibility_options_${t} ${visibility_options})
  endforeach()

  # A PCH costs a compile of its own: one that fewer than three targets would use
  # gives way to the next layer down, until every PCH made serves at least three.
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set(hosts "")
    foreach(t ${consumers})
      list(GET candidates_${t} 0 layer)
      set(host sys_${layer}${suffix_${t}}_pch)
      list(APPEND hosts ${host})
      list(APPEND users_${host} ${t})
    endforeach()
    list(REMOVE_DUPLICATES hosts)
    foreach(host ${hosts})
      list(LENGTH users_${host} n)
      if(n LESS 3)
        foreach(t ${users_${host}})
          list(POP_FRONT candidates_${t})
          if(NOT candidates_${t})
            list(REMOVE_ITEM consumers ${t})
          endif()
        endforeach()
        set(changed TRUE)
      endif()
      set(users_${host} "")
    endforeach()
  endwhile()

  set(used_hosts "")
  foreach(t ${consumers})
    list(GET candidates_${t} 0 layer)
    set(host sys_${layer}${suffix_${t}}_pch)
    if(NOT TARGET ${host})
      _sys_make_pch_host(${host} ${layer} "${_SYS_PCH_USES_${layer}}" "${variant_${t}}"
        "${generates_${layer}}" "${test_options};${visibility_options_${t}}")
      list(APPEND used_hosts ${host})
    endif()
    set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${host})
    target_compile_options(${t} PRIVATE -pthread ${extra_options_${t}})
    list(APPEND used_${host} ${t})
  endforeach()
  set(summary "")
  foreach(host ${used_hosts})
    list(LENGTH used_${host} n)
    list(APPEND summary "${host} ${n}")
  endforeach()
  list(JOIN summary ", " summary)
  message(STATUS "Shared precompiled headers (targets using each): ${summary}")
endfunction()

function(_sys_make_pch_host host layer uses variant generates options)
  get_property(header GLOBAL PROPERTY SYS_PCH_LAYER_HEADER_${layer})
  set(host_options "")
  foreach(o ${options})
    # The test optimisation applies to test code only.
    if(variant MATCHES "^_test_" OR NOT o MATCHES "^-(O|g)")
      list(APPEND host_options ${o})
    endif()
  endforeach()
  set(headers ${header})
  if(variant MATCHES "_gtest$")
    set(headers "<gmock/gmock.h>" "<gtest/gtest.h>" ${header})
    list(APPEND uses GTest::gmock)
  endif()
  set(pic PIC)
  if(variant MATCHES "_program")
    set(pic "")
  endif()
  # A PCH from the compiler cache must not be refused for its headers' times.
  list(APPEND host_options -Xclang -fno-pch-timestamp)
  _sys_pch_host(${host} ${pic} HEADERS ${headers} USES ${uses} GENERATES ${generates} OPTIONS ${host_options})
endfunction()
