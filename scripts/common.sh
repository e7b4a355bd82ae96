# Shared by scripts/test and scripts/run: configure and build one build folder.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1

# configure <build dir> [cmake args...]
configure() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

# build <build dir> [targets...]: keeps going past failures so that one broken
# deliverable does not hide the others; returns non-zero if anything failed.
build() {
  local dir=$1; shift
  local args=()
  for t in "$@"; do args+=(--target "$t"); done
  cmake --build "$dir" -j "$jobs" "${args[@]}" -- -k 0
}
