#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seed corpus in
# tests/fuzz/corpus/<target> (and from what earlier runs in the same build
# folder found), with tests/fuzz/<target>.dict where there is one. Fails when
# a target reports a crash, a leak, a sanitizer error, a timeout or running
# out of memory.
#   tests/fuzz/run.sh [build folder] [seconds per target] [targets...]
# FUZZ_PARALLEL=n runs up to n targets at once (default 1).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build-fuzz}"
seconds="${2:-60}"
shift $(( $# < 2 ? $# : 2 ))
parallel="${FUZZ_PARALLEL:-1}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build: build them first (make fuzz)" >&2
  exit 1
fi

mkdir -p "$build/artifacts" "$build/logs"
run_one() {
  local name="$1" seeds="$here/corpus/$1" work="$build/corpus/$1" log="$build/logs/$1.log"
  mkdir -p "$work"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local dict=()
  [ -f "$here/$1.dict" ] && dict=(-dict="$here/$1.dict")
  local start=$SECONDS
  "$build/$name" "${dirs[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" >"$log" 2>&1
  local rc=$?
  echo "$(date -u +%FT%TZ) $name $((SECONDS - start))s rc=$rc" >>"$build/fuzz-time.log"
  if [ $rc -ne 0 ] || grep -aqE "runtime error|ERROR: (Address|Leak|Undefined)Sanitizer|ERROR: libFuzzer" "$log"; then
    echo "FAIL $name (rc=$rc): see $log" >&2
    grep -aE "runtime error|ERROR:|SUMMARY|Test unit written" "$log" | head -20 >&2
    return 1
  fi
  # inputs a second beside the count: a target that slows down explores less in the same minute
  local last
  last=$(grep -aE '^#[0-9]+' "$log" | tail -1)
  echo "ok   $name: $(grep -aE '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs in ${seconds}s" \
       "($(grep -aE '^stat::average_exec_per_sec' "$log" | awk '{print $2}')/s)," \
       "$(echo "$last" | grep -oE 'cov: [0-9]+') $(echo "$last" | grep -oE 'ft: [0-9]+'), corpus $(ls "$work" | wc -l) files"
}

failed=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=$((failed + 1))
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
[ $failed -ne 0 ] && echo "fuzzing found a fault" >&2
echo "fuzzing: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ $failed -eq 0 ]
