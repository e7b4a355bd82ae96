# JNI headers and Java test programs. The JDK is a Debian package (openjdk-17).

find_package(Java 17 COMPONENTS Development Runtime)
# FindJNI misses the headers when JAVA_HOME is unset and other JDKs sit beside the
# Debian one; point it at the JDK that javac belongs to.
if(NOT DEFINED ENV{JAVA_HOME} AND NOT JAVA_HOME AND Java_JAVAC_EXECUTABLE)
  file(REAL_PATH ${Java_JAVAC_EXECUTABLE} _javac_real)
  get_filename_component(_jdk_home ${_javac_real} DIRECTORY)
  get_filename_component(JAVA_HOME ${_jdk_home} DIRECTORY)
endif()
find_package(JNI)

# javac runs for a second or two on a handful of sources: its JVM's optimising
# compiler threads and parallel collector cost it twice the CPU time they save.
# The quick compiler alone, one compiler thread and the serial collector compile
# the same classes on 40 % of the CPU time.
set(SYS_JAVAC_JVM_OPTIONS -J-XX:TieredStopAtLevel=1 -J-XX:CICompilerCount=1 -J-XX:+UseSerialGC)

# sys_add_java_classes(NAME n SOURCES A.java ... [JAVA_OF library ...] [DEPENDS target ...])
# Compiles the Java sources, and those that the JAVA_OF libraries record
# (sys_java_interface), with javac at build time (target n_javac, built by
# default) into the folder returned in n_CLASSES (parent scope).
function(sys_add_java_classes)
  cmake_parse_arguments(C "" "NAME" "SOURCES;JAVA_OF;DEPENDS" ${ARGN})
  if(C_JAVA_OF)
    sys_java_sources_of(interface ${C_JAVA_OF})
    list(APPEND C_SOURCES ${interface})
  endif()
  if(NOT Java_JAVAC_EXECUTABLE)
    message(FATAL_ERROR "javac not found; install openjdk-17-jdk-headless (scripts/bootstrap)")
  endif()
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${C_NAME}_classes)
  set(stamp ${classes}.stamp)
  set(abs_sources "")
  foreach(s ${C_SOURCES})
    get_filename_component(a ${s} ABSOLUTE)
    list(APPEND abs_sources ${a})
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} ${SYS_JAVAC_JVM_OPTIONS} -Xlint:all -Werror -d ${classes} ${abs_sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${abs_sources}
    COMMENT "javac ${C_NAME}"
    VERBATIM)
  add_custom_target(${C_NAME}_javac ALL DEPENDS ${stamp})
  foreach(dep ${C_DEPENDS})
    add_dependencies(${C_NAME}_javac ${dep})
  endforeach()
  set(${C_NAME}_CLASSES ${classes} PARENT_SCOPE)
endfunction()

# sys_java_interface(<library> FOLDER <folder>)
# The Java classes that declare <library>'s native methods are every .java file
# below <folder> (beside the library's JNI layer, relative to the calling
# folder). They are recorded on the library, and whoever compiles against the
# library takes them from there: JAVA_OF <library> in sys_add_java_classes and
# sys_add_java_test, or sys_java_sources_of. CMake runs again when a file is
# added there.
function(sys_java_interface library)
  cmake_parse_arguments(I "" "FOLDER" "" ${ARGN})
  cmake_path(ABSOLUTE_PATH I_FOLDER BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  sys_glob_recurse(found ${I_FOLDER} "*.java")
  if(NOT found)
    message(FATAL_ERROR "sys_java_interface(${library}): no .java file below ${I_FOLDER}")
  endif()
  list(TRANSFORM found PREPEND "${I_FOLDER}/")
  list(SORT found)
  set_target_properties(${library} PROPERTIES SYS_JAVA_SOURCES "${found}")
endfunction()

# sys_java_sources_of(<var> <library>...): the Java classes recorded for the
# libraries (sys_java_interface), which must be declared already.
function(sys_java_sources_of var)
  set(result "")
  foreach(library ${ARGN})
    if(NOT TARGET ${library})
      message(FATAL_ERROR "sys_java_sources_of: ${library} is not declared yet; its folder must come first")
    endif()
    get_target_property(sources ${library} SYS_JAVA_SOURCES)
    if(NOT sources)
      message(FATAL_ERROR "sys_java_sources_of: ${library} records no Java classes (sys_java_interface)")
    endif()
    list(APPEND result ${sources})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# sys_add_java_test(NAME n [LABEL label] SOURCES A.java ... [JAVA_OF library ...] MAIN pkg.Main
#                   NATIVE_LIBS target ... [ARGS ...] [ENV ...] [TIMEOUT s])
# Compiles the Java sources with javac and runs MAIN in a fresh JVM with the folders
# of NATIVE_LIBS on java.library.path and -Xcheck:jni. A non-zero exit, or a JNI
# warning of -Xcheck:jni in the output, fails. The label is as sys_add_test's
# (cmake/Testing.cmake), with java added.
# sys_java_sanitizer_env(<out var>)
# The environment a JVM that loads this build's JNI libraries needs in a
# sanitizer build (empty otherwise), as a list of NAME=value.
function(sys_java_sanitizer_env out)
  set(env "")
  if(SYS_SANITIZE)
    # The JVM is not built with the sanitizers: preload their runtimes, and leave
    # SIGSEGV to the JVM, which uses it for its own checks. A failed allocation
    # returns null, as it does without them, so that the JNI code can report it
    # to Java as an OutOfMemoryError instead of the process ending.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                    OUTPUT_VARIABLE _ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND env "LD_PRELOAD=${_asan}:${_ubsan}"
         "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:allocator_may_return_null=1")
  elseif(SYS_TSAN)
    # Likewise the ThreadSanitizer runtime, which the JNI libraries need loaded
    # before them; the JVM keeps its own SIGSEGV handling, and failed allocations
    # return null.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE _tsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND env "LD_PRELOAD=${_tsan}" "TSAN_OPTIONS=${SYS_TSAN_OPTIONS}:handle_segv=0:allocator_may_return_null=1")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

function(sys_add_java_test)
  cmake_parse_arguments(J "" "NAME;LABEL;MAIN;TIMEOUT" "SOURCES;JAVA_OF;NATIVE_LIBS;ARGS;ENV" ${ARGN})
  if(SYS_FUZZ)
    return()
  endif()
  sys_add_java_classes(NAME ${J_NAME} SOURCES ${J_SOURCES} JAVA_OF ${J_JAVA_OF} DEPENDS ${J_NATIVE_LIBS})
  set(classes ${${J_NAME}_CLASSES})
  set(libpath "")
  foreach(lib ${J_NATIVE_LIBS})
    list(APPEND libpath $<TARGET_FILE_DIR:${lib}>)
  endforeach()
  string(JOIN ":" libpath_joined ${libpath})
  add_test(NAME ${J_NAME}
    COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${libpath_joined}
            -cp ${classes} ${J_MAIN} ${J_ARGS})
  if(NOT J_TIMEOUT)
    set(J_TIMEOUT 300)
  endif()
  _sys_label(J_LABEL "${J_LABEL}")
  # A JNI misuse that -Xcheck:jni only warns about (local references beyond the
  # runtime's capacity, calls with an exception pending) fails the test.
  set_tests_properties(${J_NAME} PROPERTIES LABELS "${J_LABEL};java" TIMEOUT ${J_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "WARNING: JNI local refs;WARNING in native method")
  sys_java_sanitizer_env(_jvm_env)
  list(APPEND J_ENV ${_jvm_env})
  if(J_ENV)
    set_tests_properties(${J_NAME} PROPERTIES ENVIRONMENT "${J_ENV}")
  endif()
endfunction()
