#!/usr/bin/env bash
# The peak resident size of writing one long varchar value of SIZE MiB (default 200) with
# SQLPutData in pieces of PIECE KiB (default 1024) and committing it, against the Release build,
# through unixODBC, over the same run writing nothing (DRIVER: another build of the library to
# measure). Prints a table for bench/RESULTS.md.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
size=${SIZE:-200}
piece=${PIECE:-1024}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF -DTV_BENCH=ON -DTV_SANITIZE=OFF -DTV_TSAN=OFF >/dev/null
cmake --build build -j"${JOBS:-2}" --target telvarin iicreatedb >build/build.log 2>&1 || { tail -40 build/build.log; exit 1; }
work=$root/build/bench-putdata
rm -rf "$work"
mkdir -p "$work/data"
export II_DATABASE_DIR=$work/data ODBCSYSINI=$work ODBCINI=$work/odbc.ini ODBCINSTINI=odbcinst.ini
printf '[Telvarin]\nDriver = %s\n' "${DRIVER:-$root/build/lib/telvarin.so}" >"$work/odbcinst.ini"
printf '[big]\nDriver = Telvarin\n' >"$work/odbc.ini"
build/bin/iicreatedb big >/dev/null
cc -O2 -o "$work/big_putdata" bench/big_putdata.c -lodbc
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
base=$(peak "$work/big_putdata" DSN=big 0 "$piece")
kb=$(peak "$work/big_putdata" DSN=big "$size" "$piece")
over=$(( (kb - base) / 1024 ))
echo "| value | pieces | peak RSS | over the empty run | times the value |"
echo "|---|---|---|---|---|"
echo "| $size MiB long varchar | $((size * 1024 / piece)) of $piece KiB | $((kb / 1024)) MiB | $over MiB | $(awk "BEGIN{printf \"%.1f\", $over / $size}") |"
echo
"$work/big_putdata" DSN=big "$size" "$piece" check
