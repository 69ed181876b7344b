#!/usr/bin/env bash
# The roads one row or one transaction at a time, with commits durable: instructions (callgrind)
# and the wall clock, for our driver, Debian's SQLite ODBC driver and the SQLite C API loop.
#
#   bench/transactions.sh
#
# Cases: tpcb (a TPC-B-like transaction: update an account, a teller and the branch, insert a
# history row, commit; prepared statements; one client), tpcb4 (the same on four client processes
# at once, wall clock only), insert1 (the prepared single-row INSERT in autocommit), insert_made
# (parameter arrays of 1000 into a table made with CREATE TABLE through the driver; SQLite ODBC
# cannot insert into it: its triggers call the engine's functions) and insert (the same into a
# plain SQLite table, for comparison).
#
# Commits are durable in every target: our engine at its default (II_ENGINE_COMMIT_SYNC=full),
# SQLite ODBC with SyncPragma=FULL on the write-ahead log, the C API loop at SQLite's default
# (FULL). The wall-clock columns of tpcb and insert1 are then mostly the disk's syncs; the
# relaxed columns run the same with the syncs at checkpoints only (II_ENGINE_COMMIT_SYNC=normal,
# SyncPragma=NORMAL).
#
# Instructions as bench/instructions.sh counts them: the difference of two run sizes (SMALL and
# LARGE transactions or rows, default 300 and 1300 for tpcb, 1000 and 3000 for insert1, 10000 and
# 60000 for the array inserts) divided by the difference of the sizes. Wall clock: the median of
# REPS runs (default 3) of WALL_TX transactions (default 300; 150 a client for tpcb4), WALL_ROWS
# single-row inserts (default 300) and 100 000 rows of the array inserts; the relaxed runs do ten
# times the transactions and rows. BUILD: the build directory (default build-bench: Release with
# -g, the benchmark on).
#
# Output: a Markdown table on standard output and in $BUILD/bench/transactions.md; with every
# setting at its default it also replaces the generated section of bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
reps=${REPS:-3}
wall_tx=${WALL_TX:-300}
wall_rows=${WALL_ROWS:-300}
build=${BUILD:-build-bench}
defaults=0
[ -z "${REPS:-}${WALL_TX:-}${WALL_ROWS:-}" ] && defaults=1

command -v valgrind >/dev/null || { echo "valgrind is needed: apt-get install valgrind" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DTV_TESTS=OFF -DTV_BENCH=ON \
  -DTV_SANITIZE=OFF -DTV_TSAN=OFF >/dev/null
cmake --build "$build" -j4 --target tv_bench >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }
built="commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null || echo ' with uncommitted changes')"

work=$root/$build/bench-tx
rm -rf "$work"
mkdir -p "$work/data" "$work/cg"
export II_DATABASE_DIR=$work/data ODBCSYSINI=$work ODBCINI=$work/odbc.ini ODBCINSTINI=odbcinst.ini
unset KIV_DEBUGFILE II_ENGINE_COMMIT_SYNC
sqliteodbc=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -1 || true)
printf '[Telvarin]\nDriver = %s\n\n[SQLite3]\nDriver = %s\n' "$root/$build/lib/telvarinu.so" "$sqliteodbc" \
  >"$work/odbcinst.ini"
: >"$work/odbc.ini"
bin=$root/$build/bin

# A file of its own for every run: no run meets another's rows, free pages or log.
n=0
fresh() {  # case -> "DSN FILE" of a new database with the case's tables
  n=$((n + 1))
  local dsn=tx${BASHPID}x$n f
  printf '[%s]\nDriver = Telvarin\n\n' "$dsn" >>"$work/odbc.ini"
  f=$("$bin/iicreatedb" -p "$dsn")
  "$bin/tv_bench" gen "$f" 0 >/dev/null
  [[ $1 == tpcb* ]] && "$bin/tv_bench" gen_tpcb "$f" >/dev/null
  echo "$dsn $f"
}
# tv_bench's arguments for a target: "odbc CONNSTR" or "sqlite FILE".
args() {  # target dsn file sync(full|normal)
  case $1 in
    ours) echo "odbc DSN=$2" ;;
    sqlite) echo "sqlite $3" ;;
    sqliteodbc) echo "odbc DRIVER={SQLite3};Database=$3;JournalMode=WAL;SyncPragma=${4^^}" ;;
  esac
}
runnable() {  # case target
  [ "$2" != sqliteodbc ] || [ -n "$sqliteodbc" ] || return 1
  case $1.$2 in
    insert_made.sqlite | insert_made.sqliteodbc | tpcb4.sqlite) return 1 ;;
  esac
}
tvcase() { [ "$1" = tpcb4 ] && echo tpcb || echo "$1"; }
# One run: "case rows secs rate peak cpu" or "case unsupported ...".
run() {  # case target rows sync [valgrind output]
  local c=$1 t=$2 rows=$3 sync=$4 cg=${5:-} dsn f a clients=1
  read -r dsn f <<<"$(fresh "$c")"
  a=$(args "$t" "$dsn" "$f" "$sync")
  [ "$c" = tpcb4 ] && clients=4
  local cmd=("$bin/tv_bench" "${a%% *}" "$(tvcase "$c")" "${a#* }")
  [ -n "$cg" ] && cmd=(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$cg" "${cmd[@]}")
  II_ENGINE_COMMIT_SYNC=$sync TV_BENCH_ROWS=$rows TV_BENCH_CLIENTS=$clients "${cmd[@]}" 2>"$work/last.err" || true
}

cases=(tpcb tpcb4 insert1 insert_made insert)
targets=(ours sqliteodbc sqlite)
declare -A small=([tpcb]=300 [insert1]=1000 [insert_made]=10000 [insert]=10000)
declare -A large=([tpcb]=1300 [insert1]=3000 [insert_made]=60000 [insert]=60000)
declare -A wall=([tpcb]=$wall_tx [tpcb4]=$((wall_tx / 2)) [insert1]=$wall_rows [insert_made]=100000 [insert]=100000)

# Instructions a transaction or a row.
declare -A instr
for c in "${cases[@]}"; do
  [ "$c" = tpcb4 ] && continue
  for t in "${targets[@]}"; do
    runnable "$c" "$t" || continue
    run "$c" "$t" "${small[$c]}" full "$work/cg/$c.$t.small.cg" >"$work/cg/$c.$t.small.txt"
    run "$c" "$t" "${large[$c]}" full "$work/cg/$c.$t.large.cg" >"$work/cg/$c.$t.large.txt"
    a=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/cg/$c.$t.small.cg" 2>/dev/null || true)
    b=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/cg/$c.$t.large.cg" 2>/dev/null || true)
    if [ -n "$a" ] && [ -n "$b" ] && ! grep -q unsupported "$work/cg/$c.$t.large.txt"; then
      instr[$c.$t]=$(awk -v a="$a" -v b="$b" -v na="${small[$c]}" -v nb="${large[$c]}" \
        'BEGIN { printf "%.0f", (b - a) / (nb - na) }')
    else
      echo "$c $t: $(cat "$work/cg/$c.$t.large.txt")" >&2
    fi
  done
done

# Wall clock: rows (transactions) per second, median of REPS runs, durable and relaxed.
declare -A rate
median() { sort -g | awk '{ v[n++] = $1 } END { if (n) print v[int((n - 1) / 2)] }'; }
for c in "${cases[@]}"; do
  for sync in full normal; do
    [[ $c == insert_made || $c == insert ]] && [ $sync = normal ] && continue
    rows=${wall[$c]}
    [ $sync = normal ] && rows=$((rows * 10))
    for t in "${targets[@]}"; do
      runnable "$c" "$t" || continue
      vals=$(for ((r = 1; r <= reps; r++)); do
        line=$(run "$c" "$t" "$rows" $sync)
        echo "$sync $t $line" >>"$work/raw.txt"
        set -- $line
        [ $# -ge 4 ] && [ "$2" != unsupported ] && echo "$4"
      done | median)
      rate[$c.$t.$sync]=$vals
    done
  done
done

fmt() { [ -z "$1" ] && echo "-" || awk -v v="$1" 'BEGIN { printf "%\047.0f", v }'; }
ratio() { [ -z "$1" ] || [ -z "$2" ] && echo "-" || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
declare -A title=(
  [tpcb]="TPC-B-like transaction, 1 client (per transaction)"
  [tpcb4]="the same, 4 client processes (per transaction)"
  [insert1]="single-row prepared INSERT, autocommit (per row)"
  [insert_made]="INSERT, arrays of 1000, table made through the driver (per row)"
  [insert]="INSERT, arrays of 1000, plain SQLite table (per row)")
table=$work/transactions.md
{
  echo "Made by \`bench/transactions.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $built; telvarinu.so through unixODBC"
  echo "$(odbcinst --version | awk '{print $2}'), SQLite $(sqlite3 --version 2>/dev/null | awk '{print $1}'), libsqliteodbc $(dpkg-query -W -f='${Version}' libsqliteodbc 2>/dev/null || echo none)."
  echo "Instructions: callgrind, difference of two run sizes. Wall clock: median of $reps runs of $wall_tx transactions"
  echo "($((wall_tx / 2)) a client for 4 clients), $wall_rows single-row inserts, 100 000 array rows; relaxed: ten times as many."
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "| case | instructions, ours | SQLite ODBC | C API | durable /s, ours | SQLite ODBC | C API | ours / SQLite ODBC | relaxed /s, ours | SQLite ODBC | ours / SQLite ODBC |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for c in "${cases[@]}"; do
    o=${rate[$c.ours.full]:-} q=${rate[$c.sqliteodbc.full]:-} s=${rate[$c.sqlite.full]:-}
    on=${rate[$c.ours.normal]:-} qn=${rate[$c.sqliteodbc.normal]:-}
    echo "| ${title[$c]} | $(fmt "${instr[$c.ours]:-}") | $(fmt "${instr[$c.sqliteodbc]:-}") | $(fmt "${instr[$c.sqlite]:-}") |" \
      "$(fmt "$o") | $(fmt "$q") | $(fmt "$s") | $(ratio "$o" "$q") | $(fmt "$on") | $(fmt "$qn") | $(ratio "$on" "$qn") |"
  done
  echo
  echo "Durable: every commit synced (ours by default; SQLite ODBC SyncPragma=FULL; the C API at SQLite's"
  echo "default). Relaxed: synced at checkpoints (II_ENGINE_COMMIT_SYNC=normal; SyncPragma=NORMAL). \"-\": the"
  echo "target cannot run the case (SQLite ODBC cannot insert into the driver's table: its triggers call the"
  echo "engine's functions; the C API loop has one client)."
} >"$table"
cat "$table"
[ $defaults = 1 ] && bench/splice.py transactions.sh bench/RESULTS.md "$table"
exit 0
