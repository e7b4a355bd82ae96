# Shared by scripts/test and scripts/run: configure and build one build folder.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1

# configure <build dir> [cmake args...]
# The tree builds with clang (CC and CXX choose another compiler); a build folder
# keeps the compiler it was first configured with.
configure() {
  local dir=$1; shift
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

# build <build dir> [targets...]: keeps going past failures so that one broken
# deliverable does not hide the others; returns non-zero if anything failed.
# The output is also kept in <build dir>/build-output.log, and a failed build
# leaves a summary (its failed steps with their first error, and the space left
# on the build's file system) that print_build_failures repeats at the end of
# the run, where a log read from its tail shows it.
_build_failures=()
build() {
  local dir=$1; shift
  local args=() rc
  for t in "$@"; do args+=(--target "$t"); done
  mkdir -p "$dir"
  cmake --build "$dir" -j "$jobs" "${args[@]}" -- -k 0 2>&1 | tee "$dir/build-output.log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    _build_failures+=("$(summarize_build_failures "$dir" "$dir/build-output.log")")
  fi
  return "$rc"
}

# summarize_build_failures <build dir> <log>: how many steps failed, the first
# ten with the first line of the error each printed (the compiler's "error:", or
# the step's first line of output when there is none), ninja's own complaints,
# and the free space, since a full disk fails every step at once.
summarize_build_failures() {
  local dir=$1 log=$2 count
  count=$(grep -c '^FAILED: ' "$log")
  echo "build failures in $dir: $count steps failed (the whole output: $log)"
  # After each "FAILED:" line ninja prints the step's command, then its output.
  awk '
    function flush() { if (want && first != "") print "    " first; want = 0 }
    /^FAILED: / { flush(); if (n++ >= 10) exit; print "  " substr($0, 1, 240); want = 1; command = 1; first = ""; next }
    command { command = 0; next }
    /^\[[0-9]+\/[0-9]+\] / { flush(); next }
    want && /error:|No space left|Killed|Segmentation fault|not found/ { print "    " substr($0, 1, 240); want = 0; next }
    want && first == "" && !/^[[:space:]]*$/ { first = substr($0, 1, 240) }
    END { flush() }
  ' "$log"
  grep -E '^ninja: (error|fatal|build stopped)' "$log" | head -5 | sed 's/^/  /'
  echo "  file system of $dir: $(free_space "$dir")"
}

# free_space <dir>: the space left on the file system that holds <dir>.
free_space() {
  df -Pk "$1" 2>/dev/null | awk 'NR == 2 { printf "%.1f GB free of %.1f GB\n", $4 / 1048576, $2 / 1048576; found = 1 }
    END { if (!found) print "unknown" }'
}

print_build_failures() {
  local s
  for s in "${_build_failures[@]}"; do echo "$s"; done
}

# Phase timing: phase_start <name> ... phase_end, then print_phase_times lists each
# phase's wall time and the CPU time (user + sys) of the processes it ran, so growth
# of the build shows in every log.
_phase_names=()
_phase_secs=()
_phase_cpu=()
# CPU seconds (user + sys, in hundredths) of this shell's finished children so far.
_children_cpu() {
  local stat f ticks
  stat=$(cat /proc/$$/stat 2>/dev/null) || { echo 0; return; }
  read -ra f <<<"${stat##*) }"
  ticks=$(getconf CLK_TCK 2>/dev/null || echo 100)
  echo $(( (f[13] + f[14]) * 100 / ticks ))
}
phase_start() { _phase_name=$1; _phase_t0=$(date +%s); _phase_c0=$(_children_cpu); }
phase_end() {
  _phase_names+=("$_phase_name")
  _phase_secs+=($(( $(date +%s) - _phase_t0 )))
  _phase_cpu+=($(( $(_children_cpu) - _phase_c0 )))
}
print_phase_times() {
  local i total=0 cpu=0
  echo "phase times (wall clock, CPU seconds user + sys):"
  for i in "${!_phase_names[@]}"; do
    printf '  %-16s %4d:%02d %9d.%02d s\n' "${_phase_names[$i]}" $(( _phase_secs[i] / 60 )) $(( _phase_secs[i] % 60 )) \
      $(( _phase_cpu[i] / 100 )) $(( _phase_cpu[i] % 100 ))
    total=$(( total + _phase_secs[i] ))
    cpu=$(( cpu + _phase_cpu[i] ))
  done
  printf '  %-16s %4d:%02d %9d.%02d s\n' total $(( total / 60 )) $(( total % 60 )) $(( cpu / 100 )) $(( cpu % 100 ))
}

# fuzz_seconds_each <budget> <targets>: the budget split evenly, at least 5 s.
fuzz_seconds_each() {
  local each=$(( $1 / $2 ))
  [ "$each" -lt 5 ] && each=5
  echo "$each"
}
