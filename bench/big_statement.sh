#!/usr/bin/env bash
# The peak resident size of one SQLPrepare (and of a prepare, execute and fetch) of a statement
# of SIZE MiB (default 128), against the Release build, through unixODBC; and the same prepare
# under an address-space limit of LIMIT times the text (default 4), which must answer HY001 or
# succeed, never end the process. Prints a table for bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size=${SIZE:-128}
limit=${LIMIT:-4}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF -DTV_BENCH=ON -DTV_SANITIZE=OFF -DTV_TSAN=OFF >/dev/null
cmake --build build -j"${JOBS:-2}" --target telvarin iicreatedb >build/build.log 2>&1 || { tail -40 build/build.log; exit 1; }
work=$root/build/bench-big
rm -rf "$work"
mkdir -p "$work/data"
export II_DATABASE_DIR=$work/data ODBCSYSINI=$work ODBCINI=$work/odbc.ini ODBCINSTINI=odbcinst.ini
printf '[Telvarin]\nDriver = %s\n' "$root/build/lib/telvarin.so" >"$work/odbcinst.ini"
printf '[big]\nDriver = Telvarin\n' >"$work/odbc.ini"
build/bin/iicreatedb big >/dev/null
cc -O2 -o "$work/big_prepare" bench/big_prepare.c -lodbc
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
base=$(peak "$work/big_prepare" DSN=big 0)
echo "| statement | call | peak RSS | over the empty run | times the text |"
echo "|---|---|---|---|---|"
for mode in prepare exec; do
  extra=(); [ $mode = exec ] && extra=(exec)
  kb=$(peak "$work/big_prepare" DSN=big "$size" "${extra[@]}")
  over=$(( (kb - base) / 1024 ))
  echo "| $size MiB literal | $mode | $((kb / 1024)) MiB | $over MiB | $(awk "BEGIN{printf \"%.1f\", $over / $size}") |"
done
# Under a limit the prepare answers, the process goes on.
vm=$(( (base + limit * size * 1024) ))
echo
echo "under ulimit -v of $((vm / 1024)) MiB (the empty run's peak + $limit x the text):"
( ulimit -v $((vm + 200 * 1024)); "$work/big_prepare" DSN=big "$size" ) || echo "exit status $?"
