# The helpers of the tests that open the native libraries of the elements (the
# layout library, the transform engine), included by dockui/CMakeLists.txt before
# any of its folders, so that any folder's tests can use them.

# Tests that open the layout library find it through LD_LIBRARY_PATH (read only
# at process start) and are built after it.
function(dockui_yoga_test name)
  sys_add_test(NAME ${name} ${ARGN}
    ENV LD_LIBRARY_PATH=${SYS_NATIVE_LIBRARY_DIR})
  if(TARGET ${name})
    add_dependencies(${name} platform_yoga_skein)
  endif()
endfunction()

# Tests that open the engine find it through LD_LIBRARY_PATH, are built after it
# and encode transforms against the engine's own schema.
# Extra ENV settings join the library path (a second ENV keyword would
# replace it).
function(dockui_exprcore_test name)
  cmake_parse_arguments(X "" "" "ENV" ${ARGN})
  sys_add_test(NAME ${name} ${X_UNPARSED_ARGUMENTS}
    ENV LD_LIBRARY_PATH=${SYS_NATIVE_LIBRARY_DIR} ${X_ENV})
  if(TARGET ${name})
    add_dependencies(${name} exprcore platform_yoga_skein)
    target_compile_definitions(${name} PRIVATE EXPRCORE_PROTO_ROOT="${PROJECT_SOURCE_DIR}/exprcore/proto")
  endif()
endfunction()
