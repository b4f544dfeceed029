#!/usr/bin/env bash
# Runs every test through CTest with Qt's offscreen platform, with a throwaway PostgreSQL
# cluster on loopback for the server tests (one per build folder, so parallel checkouts don't
# meet). Arguments after the build folder go to ctest, e.g. -R Farmer.
set -euo pipefail
scripts=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
tag=$(echo "$build" | cksum | cut -d' ' -f1)
pgdir=/tmp/canemill-pg-$tag
export SM_PG_PORT=$((55000 + tag % 900))
# This script uses the cluster, and so do ctest and the test programs, which inherit the lock's
# descriptor: the cluster is stopped once none of them is left, however they end (its watchdog),
# and not while another run of this script on the same build folder uses it. A lock taken on a
# file a stop has deleted meanwhile is taken again on the new one.
while :; do
  exec {users}<>"$pgdir.users"
  flock -s "$users"
  if [ "$pgdir.users" -ef "/dev/fd/$users" ]; then break; fi
  exec {users}>&-
done
eval "export $(SM_PG_WATCH=1 bash "$scripts/pg.sh" start "$pgdir")"
# On an ordinary end or an interrupt, the cluster is stopped at once when no one else uses it.
trap 'exec {users}>&-; bash "$scripts/pg.sh" stop "$pgdir"' EXIT
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "${@:2}"
