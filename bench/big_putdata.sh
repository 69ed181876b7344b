#!/usr/bin/env bash
# The peak resident size of writing one long varchar value of SIZE MiB (default 200) with
# SQLPutData in pieces of PIECE KiB (default 1024) and committing it, against the Release build,
# through unixODBC, over the same run writing nothing (DRIVER: another build of the library to
# measure). Prints a table for bench/RESULTS.md.
set -eu
size=${SIZE:-200}
piece=${PIECE:-1024}
. "$(dirname "$0")/big_setup.sh"
big_setup putdata bench/big_putdata.c
base=$(peak "$program" DSN=big 0 "$piece")
kb=$(peak "$program" DSN=big "$size" "$piece")
over=$(( (kb - base) / 1024 ))
echo "| value | pieces | peak RSS | over the empty run | times the value |"
echo "|---|---|---|---|---|"
echo "| $size MiB long varchar | $((size * 1024 / piece)) of $piece KiB | $((kb / 1024)) MiB | $over MiB | $(awk "BEGIN{printf \"%.1f\", $over / $size}") |"
echo
"$program" DSN=big "$size" "$piece" check
