#!/usr/bin/env bash
# Runs the transfer kill test (tests/engine/access/query/transfer_kill_test.cpp) long: ten
# workstations of mixed kinds transferring money, killed at random with SIGKILL and stopped
# with SIGSTOP, round after round, the books checked after each round without a repair.  The
# rounds go in runs of the test program, each on a fresh file (a ledger that grows without end
# slows the workstations that walk it whole).  Prints each run's figures and the totals (kills,
# transfers, commits refused for a stale copy, failed runs), and fails when any run failed.
#
#   scripts/transfer-kill-long.sh [runs] [rounds per run] [kills per round]
#                                 (default: 6 x 20 x 25 = 3,000 kills)
#   BUILD_DIR=build/rel   the build whose test program runs (default build/asan); a build
#                         without the sanitizers kills many more commits in the same time:
#                         cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#                           -DSDB_BUILD_TESTS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
#   SDB_TRANSFER_SEED=n   the first run's first seed (each run's is printed, to repeat it)
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-6}
rounds=${2:-20}
kills=${3:-25}
build=${BUILD_DIR:-build/asan}
ninja -C "$build" transfer_kill_test transfer_kill_child || exit 2
seed=${SDB_TRANSFER_SEED:-$(( $(date +%s) % 1000000 ))}
total_kills=0 total_transfers=0 total_stale=0 failed=0
for ((run = 0; run < runs; ++run)); do
  run_seed=$((seed + run * rounds))
  out=$(SDB_TRANSFER_SEED=$run_seed SDB_TRANSFER_ROUNDS=$rounds SDB_TRANSFER_KILLS=$kills \
        "$build/tests/transfer_kill_test" 2>&1)
  status=$?
  summary=$(grep -E '^[0-9]+ kills, ' <<<"$out" | tail -1)
  echo "run $run (SDB_TRANSFER_SEED=$run_seed): ${summary:-no summary}"
  if [ $status -ne 0 ]; then
    failed=$((failed + 1))
    grep -E 'Failure|failed in round|refused [0-9]+ times' <<<"$out" | head -20
  fi
  figures='s/^([0-9]+) kills, ([0-9]+) transfers.* ([0-9]+) commits refused for a stale copy.*/\1 \2 \3/'
  read -r k t s < <(sed -E "$figures" <<<"${summary:-0 kills, 0 transfers, 0 commits refused for a stale copy}")
  total_kills=$((total_kills + k)) total_transfers=$((total_transfers + t))
  total_stale=$((total_stale + s))
done
echo "total: $total_kills kills, $total_transfers transfers acknowledged," \
     "$total_stale commits refused for a stale copy, $failed of $runs runs failed"
[ $failed -eq 0 ]
