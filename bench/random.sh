#!/usr/bin/env bash
# Random SQL_FETCH_ABSOLUTE rowsets of 10 on a static and on a keyset-driven cursor over the
# whole table, at 10^6 and 10^7 rows (and, with CASES, the same rowsets reached by RELATIVE on a
# dynamic cursor, dynamic_random, and on a mixed one, mixed_random). One command:
#
#   bench/random.sh
#
# Cases static_random and keyset_random of tv_bench: the cursor is opened and fetched LAST
# outside the measured part, then FETCHES rowsets (default 10000) are read at positions of a fixed
# seed, every rowset checked (the check is not counted). Wall clock: the median of REPS runs
# (default 3), each in a process of its own, as µs a rowset by the clock and by processor time.
# Instructions: callgrind with --collect-atstart=no over CG_FETCHES rowsets (default 2000), at the
# sizes of CG_SIZES (default 1000000; empty for none; at 10^7 rows a case takes up to ten minutes
# under callgrind, most of it the open); per rowset = the count / CG_FETCHES (the first rowset's
# one-time work is within it).
#
# Settings (environment): SIZES (default "1000000 10000000"), CASES (default "static_random
# keyset_random"), DRIVER (the driver's library, default the wide build's telvarinu.so of BUILD:
# give another tree's library to measure it on the same files), BUILD (default build-bench:
# Release with -g, the benchmark on), JOBS (callgrind runs at once, default 2). Output: a Markdown
# table on standard output and in $BUILD/bench-random/random.md; the tables' files stay there and
# serve the next run. Runs niced: others share the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=(${SIZES:-1000000 10000000})
cases=(${CASES:-static_random keyset_random})
cg_sizes=(${CG_SIZES-1000000})
fetches=${FETCHES:-10000}
cg_fetches=${CG_FETCHES:-2000}
reps=${REPS:-3}
jobs=${JOBS:-2}
build=${BUILD:-build-bench}

scripts/deps.sh
command -v valgrind >/dev/null || { echo "valgrind is needed: apt-get install valgrind" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DTV_TESTS=OFF -DTV_BENCH=ON \
  -DTV_SANITIZE=OFF -DTV_TSAN=OFF >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target tv_bench telvarinu iicreatedb >"$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log"; exit 1; }
driver=${DRIVER:-$root/$build/lib/telvarinu.so}
built="commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null || echo ' with uncommitted changes')"
[ -n "${DRIVER:-}" ] && built="driver $DRIVER"

work=$root/$build/bench-random
mkdir -p "$work/data" "$work/cg"
export II_DATABASE_DIR=$work/data ODBCSYSINI=$work ODBCINI=$work/odbc.ini ODBCINSTINI=odbcinst.ini
unset KIV_DEBUGFILE
printf '[Telvarin]\nDriver = %s\n' "$driver" >"$work/odbcinst.ini"
touch "$work/odbc.ini"
bin=$root/$build/bin
# One file per size, made once and kept: a 10^7-row file takes minutes to write.
for n in "${sizes[@]}" "${cg_sizes[@]}"; do
  grep -q "^\[r$n\]" "$work/odbc.ini" && continue
  printf '[r%s]\nDriver = Telvarin\n\n' "$n" >>"$work/odbc.ini"
  if [ ! -s "$work/rows.$n" ]; then
    f=$("$bin/iicreatedb" -p "r$n")
    nice "$bin/tv_bench" gen "$f" "$n" >/dev/null
    echo "$f" >"$work/rows.$n"
  fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A us cpu ins
for n in "${sizes[@]}"; do
  for c in "${cases[@]}"; do
    walls=() cpus=()
    for ((r = 1; r <= reps; r++)); do
      line=$(TV_BENCH_FETCHES=$fetches nice "$bin/tv_bench" odbc "$c" "DSN=r$n" 2>&1 || true)
      set -- $line
      if [ $# -ge 6 ] && [ "$2" != unsupported ]; then
        walls+=("$(awk -v s="$3" -v k="$2" 'BEGIN { printf "%.1f", s * 1e6 / k }')")
        cpus+=("$(awk -v s="$6" -v k="$2" 'BEGIN { printf "%.1f", s * 1e6 / k }')")
      else
        echo "$c at $n rows: $line" >&2
      fi
    done
    [ ${#walls[@]} -gt 0 ] && us[$c.$n]=$(printf '%s\n' "${walls[@]}" | median) &&
      cpu[$c.$n]=$(printf '%s\n' "${cpus[@]}" | median)
  done
done

run_cg() {  # case size
  TV_BENCH_FETCHES=$cg_fetches nice valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$work/cg/$1.$2.cg" "$bin/tv_bench" odbc "$1" "DSN=r$2" >"$work/cg/$1.$2.txt" 2>/dev/null || true
}
export -f run_cg
export work bin cg_fetches
for n in "${cg_sizes[@]}"; do
  for c in "${cases[@]}"; do echo "$c $n"; done
done | xargs -r -P "$jobs" -L 1 bash -c 'run_cg "$@"' _
for n in "${cg_sizes[@]}"; do
  for c in "${cases[@]}"; do
    t=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/cg/$c.$n.cg" 2>/dev/null || true)
    [ -n "$t" ] && ! grep -q unsupported "$work/cg/$c.$n.txt" &&
      ins[$c.$n]=$(awk -v t="$t" -v k="$cg_fetches" 'BEGIN { printf "%.0f", t / k }')
  done
done

declare -A title=([static_random]="static cursor" [keyset_random]="keyset-driven cursor"
  [dynamic_random]="dynamic cursor (RELATIVE)" [mixed_random]="mixed cursor, window of 100 (RELATIVE)")
table=$work/random.md
{
  echo "Made by \`bench/random.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $built."
  echo "Random rowsets of 10 (ABSOLUTE, RELATIVE on dynamic and mixed cursors): median of $reps runs of $fetches rowsets; instructions: callgrind over $cg_fetches rowsets; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo
  echo "| cursor | rows | µs a rowset | processor µs a rowset | instructions a rowset |"
  echo "|---|---:|---:|---:|---:|"
  for c in "${cases[@]}"; do
    for n in "${sizes[@]}"; do
      echo "| ${title[$c]:-$c} | $n | ${us[$c.$n]:--} | ${cpu[$c.$n]:--} | ${ins[$c.$n]:--} |"
    done
  done
} >"$table"
cat "$table"
