#!/usr/bin/env bash
# Runs the transfer kill test (tests/engine/access/query/transfer_kill_test.cpp) long: six
# workstations transferring money killed at random with SIGKILL, round after round, the books
# checked after each round without a repair.  Prints the figures (kills, transfers, sums read,
# seconds) and fails on the first round that leaves anything wrong.
#
#   scripts/transfer-kill-long.sh [rounds] [kills per round]     (default: 100 x 25 = 2,500 kills)
#   BUILD_DIR=build/rel   the build whose test program runs (default build/asan); a build
#                         without the sanitizers kills many more commits in the same time:
#                         cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   SDB_TRANSFER_SEED=n   the first round's seed (printed by every run, to repeat it)
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-100}
kills=${2:-25}
build=${BUILD_DIR:-build/asan}
ninja -C "$build" transfer_kill_test transfer_kill_child || exit 2
SDB_TRANSFER_ROUNDS=$rounds SDB_TRANSFER_KILLS=$kills "$build/tests/transfer_kill_test"
