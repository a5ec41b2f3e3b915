#!/usr/bin/env bash
# Runs the libFuzzer targets of build/fuzz (made by `make fuzz`), each for a while, a few at a
# time, and prints one line of figures per target.
#
#   scripts/run-fuzzers.sh [seconds per target] [target ...]     (default: 20 s, every target)
#   FUZZ_JOBS=2   targets run at the same time
#   FUZZ_SEED=n   libFuzzer's random seed (CI fixes one, so that a short run explores the same
#                 inputs each time; by default every run draws its own)
#
# Seeds come from fuzz/corpus/<target> (kept in the repository, never written); what a run
# learns goes to build/fuzz/corpus/<target> and is used again by the next run.  A failing input
# is written to build/fuzz/artifacts/<target>/ and the log to build/fuzz/logs/<target>.log; the
# script then fails.  Copy such an input to fuzz/found/<target>/ once its fault is mended: the
# test build replays it from then on.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
jobs=${FUZZ_JOBS:-2}
seed_option=()
if [ -n "${FUZZ_SEED:-}" ]; then seed_option=(-seed="$FUZZ_SEED"); fi
bin=build/fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$bin"/*_fuzz; do targets+=("$(basename "$t")"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $bin: run 'make fuzz' first" >&2
  exit 2
fi

run_one() {
  local t=$1
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t" build/fuzz/logs
  # A damaged input may make the engine refuse it, never allocate without bound: 300 MB is
  # above every legal buffer (a PPM model of 256 MB) and far below what a size claim can ask.
  "$bin/$t" "build/fuzz/corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=300 \
    -artifact_prefix="build/fuzz/artifacts/$t/" -print_final_stats=1 "${seed_option[@]}" \
    >"build/fuzz/logs/$t.log" 2>&1
  local rc=$?
  local execs time
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$t.log" | grep -o '[0-9]*$')
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "build/fuzz/logs/$t.log" | grep -o 'in [0-9]*' | grep -o '[0-9]*')
  if [ $rc -eq 0 ]; then
    printf '%-32s %12s executions %6s s  no finding\n' "$t" "${execs:-?}" "${time:-$seconds}"
  else
    printf '%-32s %12s executions         FINDING (exit %d): see build/fuzz/logs/%s.log\n' \
      "$t" "${execs:-?}" "$rc" "$t"
  fi
  return $rc
}

pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=$((failed + 1))
done
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
