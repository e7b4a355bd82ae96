# Installed dependencies (Debian packages, see scripts/packages/).

find_package(Threads REQUIRED)
# Debian's abseil config points at the shared libraries, which is what the shared
# deliverables need (the static archives are not position-independent).
find_package(absl REQUIRED CONFIG)
find_package(Protobuf REQUIRED)
find_package(GTest REQUIRED CONFIG)
if(SYS_BENCHMARKS)
  find_package(benchmark REQUIRED CONFIG)
endif()
# RE2 (libre2-dev) ships a pkg-config file only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
