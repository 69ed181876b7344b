# Sourced by big_statement.sh and big_putdata.sh: the Release build of the narrow library, a data
# source "big" of its own in build/bench-NAME over a new database, the program bench/PROGRAM.c
# built against unixODBC as $program, and peak(): the peak resident size (KiB) of a command.
# DRIVER: another build of the library to measure.
big_setup() {
  local name=$1 source=$2
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  root=$PWD
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF -DTV_BENCH=ON -DTV_SANITIZE=OFF -DTV_TSAN=OFF >/dev/null
  cmake --build build -j"${JOBS:-2}" --target telvarin iicreatedb >build/build.log 2>&1 || { tail -40 build/build.log; exit 1; }
  work=$root/build/bench-$name
  rm -rf "$work"
  mkdir -p "$work/data"
  export II_DATABASE_DIR=$work/data ODBCSYSINI=$work ODBCINI=$work/odbc.ini ODBCINSTINI=odbcinst.ini
  printf '[Telvarin]\nDriver = %s\n' "${DRIVER:-$root/build/lib/telvarin.so}" >"$work/odbcinst.ini"
  printf '[big]\nDriver = Telvarin\n' >"$work/odbc.ini"
  build/bin/iicreatedb big >/dev/null
  program=$work/$(basename "$source" .c)
  cc -O2 -o "$program" "$source" -lodbc
}
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
