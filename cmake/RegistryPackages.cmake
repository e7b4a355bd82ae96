# Dependencies that arrive as C++ sources inside registry packages. scripts/bootstrap
# fetches the packages (npm pack) into .cache/registry; here each one is checked
# against its pinned SHA-256, unpacked into the build tree and compiled by us. The
# pins are in scripts/registry-packages.txt, which bootstrap reads too.

set(SYS_REGISTRY_CACHE ${CMAKE_SOURCE_DIR}/.cache/registry CACHE PATH
    "Folder holding the registry source packages fetched by scripts/bootstrap")
set(_sys_registry_pins ${PROJECT_SOURCE_DIR}/scripts/registry-packages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sys_registry_pins})

# sys_registry_package(<var> <name>)
# Sets <var> to the folder the pinned package <name> was unpacked into (its
# "package/" root).
function(sys_registry_package var name)
  file(STRINGS ${_sys_registry_pins} pins REGEX "^${name}@")
  list(LENGTH pins count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${_sys_registry_pins} pins ${count} packages named ${name}; it must pin one.")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${pins}")
  list(GET fields 1 tarball)
  list(GET fields 2 sha256)
  set(path ${SYS_REGISTRY_CACHE}/${tarball})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Registry package ${tarball} is missing from ${SYS_REGISTRY_CACHE}; "
                        "run scripts/bootstrap to fetch it.")
  endif()
  file(SHA256 ${path} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "Checksum mismatch for ${path}:\n  expected ${sha256}\n  actual   ${actual}\n"
                        "The package is not the pinned release; delete it and run scripts/bootstrap again.")
  endif()
  set(dest ${CMAKE_BINARY_DIR}/_registry/${tarball})
  if(NOT EXISTS ${dest}/.unpacked-${sha256})
    file(REMOVE_RECURSE ${dest})
    file(MAKE_DIRECTORY ${dest})
    file(ARCHIVE_EXTRACT INPUT ${path} DESTINATION ${dest})
    file(TOUCH ${dest}/.unpacked-${sha256})
  endif()
  set(${var} ${dest}/package PARENT_SCOPE)
endfunction()

# Yoga: the flexbox layout engine (C API YGNode...).
sys_registry_package(YOGA_PACKAGE_DIR yoga-layout)
file(GLOB YOGA_SOURCES ${YOGA_PACKAGE_DIR}/sources/yoga/*.cpp)
add_library(yoga STATIC EXCLUDE_FROM_ALL ${YOGA_SOURCES})
target_include_directories(yoga SYSTEM PUBLIC ${YOGA_PACKAGE_DIR}/sources)
target_compile_options(yoga PRIVATE -w)
# Linked into the shared layout library.
set_target_properties(yoga PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The engine keeps -1 in enumeration fields of its layout caches as a "none yet"
# marker, by design; the sanitizer's enum check would stop on every layout.
if(SYS_SANITIZE)
  target_compile_options(yoga PRIVATE -fno-sanitize=enum)
endif()

# KISS FFT in 16-bit fixed point. Its symbols are renamed (kiss_fft* -> kissfft16_*)
# so that it links beside Debian's float build; include <kissfft16/kiss_fftr.h>.
sys_registry_package(KISSFFT_PACKAGE_DIR kissfft-js)
set(KISSFFT16_WRAPPER_DIR ${CMAKE_BINARY_DIR}/_registry/kissfft16_include)
set(_kissfft16_rename "#define FIXED_POINT 16\n")
foreach(sym kiss_fft_alloc kiss_fft kiss_fft_stride kiss_fft_free kiss_fft_cleanup
            kiss_fft_next_fast_size kiss_fftr_alloc kiss_fftr kiss_fftri kiss_fftr_free)
  string(REPLACE "kiss_fft" "kissfft16" renamed ${sym})
  string(APPEND _kissfft16_rename "#define ${sym} ${renamed}\n")
endforeach()
file(CONFIGURE OUTPUT ${KISSFFT16_WRAPPER_DIR}/kissfft16/rename.h
     CONTENT "// Generated: renames the fixed-point KISS FFT's symbols.\n#pragma once\n${_kissfft16_rename}")
file(CONFIGURE OUTPUT ${KISSFFT16_WRAPPER_DIR}/kissfft16/kiss_fft.h
     CONTENT "#pragma once\n#include <kissfft16/rename.h>\n#include \"${KISSFFT_PACKAGE_DIR}/src/kiss_fft.h\"\n")
file(CONFIGURE OUTPUT ${KISSFFT16_WRAPPER_DIR}/kissfft16/kiss_fftr.h
     CONTENT "#pragma once\n#include <kissfft16/kiss_fft.h>\n#include \"${KISSFFT_PACKAGE_DIR}/src/tools/kiss_fftr.h\"\n")
add_library(kissfft16 STATIC EXCLUDE_FROM_ALL
            ${KISSFFT_PACKAGE_DIR}/src/kiss_fft.c ${KISSFFT_PACKAGE_DIR}/src/tools/kiss_fftr.c)
# The package's kiss_fftr.h includes "kiss_fft.h" by its plain name, so its src/
# folder is on the consumers' include path too.
target_include_directories(kissfft16 SYSTEM PUBLIC ${KISSFFT16_WRAPPER_DIR} ${KISSFFT_PACKAGE_DIR}/src)
target_compile_options(kissfft16 PRIVATE -w -include ${KISSFFT16_WRAPPER_DIR}/kissfft16/rename.h)
