#!/usr/bin/env bash
# The peak resident size of one SQLPrepare (and of a prepare, execute and fetch) of a statement
# of SIZE MiB (default 128), against the Release build, through unixODBC; and the same prepare
# under an address-space limit of LIMIT times the text (default 4), which must answer HY001 or
# succeed, never end the process (DRIVER: another build of the library to measure). Prints a
# table for bench/RESULTS.md.
set -euo pipefail
size=${SIZE:-128}
limit=${LIMIT:-4}
. "$(dirname "$0")/big_setup.sh"
big_setup big bench/big_prepare.c
base=$(peak "$program" DSN=big 0)
echo "| statement | call | peak RSS | over the empty run | times the text |"
echo "|---|---|---|---|---|"
for mode in prepare exec; do
  extra=(); [ $mode = exec ] && extra=(exec)
  kb=$(peak "$program" DSN=big "$size" "${extra[@]}")
  over=$(( (kb - base) / 1024 ))
  echo "| $size MiB literal | $mode | $((kb / 1024)) MiB | $over MiB | $(awk "BEGIN{printf \"%.1f\", $over / $size}") |"
done
# Under a limit the prepare answers, the process goes on.
vm=$(( (base + limit * size * 1024) ))
echo
echo "under ulimit -v of $((vm / 1024)) MiB (the empty run's peak + $limit x the text):"
( ulimit -v $((vm + 200 * 1024)); "$program" DSN=big "$size" ) || echo "exit status $?"
