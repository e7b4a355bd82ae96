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

# Phase timing: phase_start <name> ... phase_end, then print_phase_times lists each
# phase's wall time, so growth of the build shows in every log.
_phase_names=()
_phase_secs=()
phase_start() { _phase_name=$1; _phase_t0=$(date +%s); }
phase_end() {
  _phase_names+=("$_phase_name")
  _phase_secs+=($(( $(date +%s) - _phase_t0 )))
}
print_phase_times() {
  local i total=0
  echo "phase times (wall clock):"
  for i in "${!_phase_names[@]}"; do
    printf '  %-16s %4d:%02d\n' "${_phase_names[$i]}" $(( _phase_secs[i] / 60 )) $(( _phase_secs[i] % 60 ))
    total=$(( total + _phase_secs[i] ))
  done
  printf '  %-16s %4d:%02d\n' total $(( total / 60 )) $(( total % 60 ))
}

# fuzz_seconds_each <budget> <targets>: the budget split evenly, at least 5 s.
fuzz_seconds_each() {
  local each=$(( $1 / $2 ))
  [ "$each" -lt 5 ] && each=5
  echo "$each"
}
