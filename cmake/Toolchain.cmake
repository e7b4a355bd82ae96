# Compiler settings shared by every target: warnings, ccache, sanitizers, fuzzing.

# Every compile runs through `env`, which gives the compiler the settings below;
# ccache, when installed, comes next and must be told to accept precompiled
# headers (the tests share them). The settings travel with each compile, so they
# hold whatever the user's environment and ccache.conf say.
#
# glibc.malloc.hugetlb=1 has the compiler's heap backed by transparent huge
# pages where the kernel offers them on request (madvise): a compiler touches a
# few hundred megabytes of heap per unit, and with 2 MB pages it takes far fewer
# page faults and TLB misses (about 12 % less CPU time per unit measured on this
# tree). Where the kernel offers no huge pages the setting does nothing.
find_program(CCACHE_PROGRAM ccache)
find_program(SYS_ENV_PROGRAM env)
set(_sys_launcher "")
if(SYS_ENV_PROGRAM)
  set(_sys_launcher ${SYS_ENV_PROGRAM} GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  if(CCACHE_PROGRAM)
    list(APPEND _sys_launcher
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  endif()
endif()
if(CCACHE_PROGRAM)
  list(APPEND _sys_launcher ${CCACHE_PROGRAM})
endif()
if(_sys_launcher)
  set(CMAKE_C_COMPILER_LAUNCHER ${_sys_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_sys_launcher})
endif()

# A fast linker when one is installed (about 150 test and tool executables are
# linked): lld first, then mold; the system default otherwise. lld comes first
# because Debian 12's mold (1.10) exhausts memory on an --exclude-libs list, which
# the shared libraries use. SYS_LINKER=default keeps the compiler's own choice.
set(SYS_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
if(NOT SYS_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  if(SYS_LINKER STREQUAL "auto")
    set(_sys_linker_candidates lld mold)
  else()
    set(_sys_linker_candidates ${SYS_LINKER})
  endif()
  foreach(_sys_ld IN LISTS _sys_linker_candidates)
    find_program(SYS_LD_${_sys_ld} NAMES ld.${_sys_ld})
    if(SYS_LD_${_sys_ld})
      check_linker_flag(CXX -fuse-ld=${_sys_ld} SYS_HAVE_LD_${_sys_ld})
    endif()
    if(SYS_HAVE_LD_${_sys_ld})
      add_link_options(-fuse-ld=${_sys_ld})
      # One thread a link: the build runs as many links and compiles at once as
      # there are cores, and lld's own threads then only add their start-up and
      # contention (a test executable links in the same time on half the CPU).
      if(_sys_ld STREQUAL "lld")
        add_link_options(-Wl,--threads=1)
      endif()
      message(STATUS "Linker: ${_sys_ld}")
      break()
    endif()
  endforeach()
  if(NOT SYS_LINKER STREQUAL "auto" AND NOT SYS_HAVE_LD_${SYS_LINKER})
    message(FATAL_ERROR "SYS_LINKER=${SYS_LINKER} is not usable with ${CMAKE_CXX_COMPILER}")
  endif()
endif()

# Executables and shared libraries keep their debug sections zlib-compressed:
# the debug information of a full build is most of its size on disk, and
# debuggers and sanitizer symbolizers read compressed sections as they are.
include(CheckLinkerFlag)
check_linker_flag(CXX -Wl,--compress-debug-sections=zlib SYS_HAVE_COMPRESS_DEBUG)
if(SYS_HAVE_COMPRESS_DEBUG)
  add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--compress-debug-sections=zlib>)
endif()

# Static libraries are thin archives: they name the object files of the build
# tree instead of holding copies, so each object is on disk once. Nothing outside
# the build tree reads them.
foreach(_sys_lang C CXX)
  set(CMAKE_${_sys_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_sys_lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Debug information: "lines" (function names and line tables only: backtraces and
# sanitizer reports keep file and line, and the compile takes a quarter less
# time), or "full" (the build type's own, with variables and types for a
# debugger; SYS_DEBUG_INFO=full on request).
set(SYS_DEBUG_INFO "lines" CACHE STRING "Debug information: lines or full")
set_property(CACHE SYS_DEBUG_INFO PROPERTY STRINGS lines full)
if(SYS_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT SYS_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "SYS_DEBUG_INFO must be full or lines, not ${SYS_DEBUG_INFO}")
endif()

option(SYS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SYS_TSAN "Build with ThreadSanitizer" OFF)
# The fuzz build is a second configure with clang; it builds only the fuzz targets
# (target sys_fuzz_all) and registers them as bounded-time tests.
option(SYS_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(SYS_BENCHMARKS "Build the benchmarks" ON)
# Test and benchmark executables each link most of a deliverable, and their copies
# of its debug information are most of a build tree. They link without it unless
# this is on or a sanitizer build wants file and line in its reports; gtest's own
# failure messages carry file and line either way.
option(SYS_TEST_DEBUG_INFO "Keep debug information in test and benchmark executables" OFF)

add_compile_options(-Wall -Wextra)

# float-cast-overflow is not part of "undefined": a float out of an integer type's
# range converted to it is undefined too, and the camera and speech code convert many.
if(SYS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(SYS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # Debian's protobuf and abseil are built without ThreadSanitizer, and some of
  # their classes change layout when __SANITIZE_THREAD__ is defined (protobuf's
  # map fields gain two counters), so code compiled with it and the library
  # disagree on where the fields are. Our code sees those headers as the
  # libraries were built: the macro goes, libstdc++ keeps its ThreadSanitizer
  # mode, and our own code asks SYS_THREAD_SANITIZER.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-U__SANITIZE_THREAD__ -D_GLIBCXX_TSAN=1)
  endif()
  add_compile_definitions(SYS_THREAD_SANITIZER=1)
  add_link_options(-fsanitize=thread)
endif()
if(SYS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SYS_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # A sanitizer report stops the run, so a fuzz target that finds undefined
  # behaviour fails instead of printing and going on.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow,fuzzer-no-link
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
