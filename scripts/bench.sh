#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them, one after another.
#
#   bash scripts/bench.sh [NAME...] [-- ARGS...]
#   NAME      run only these (e.g. bench_tree); default: all
#   ARGS      passed to every benchmark (e.g. --reps 30)
#   VASKEL_BENCH_BUILD=DIR   build folder (default build-bench)
#   VASKEL_BENCH_CACHE=DIR   where generated vaults are kept (default DIR/bench-vaults)
#   VASKEL_DEVHOST=PATH      dev host for bench_memory (default build/vaskel-devhost)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
DIR=${VASKEL_BENCH_BUILD:-$ROOT/build-bench}
JOBS=${VASKEL_JOBS:-$(nproc)}

only=()
args=()
while (($#)); do
  case $1 in
    --) shift; args=("$@"); break ;;
    -h | --help) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) only+=("$1"); shift ;;
  esac
done

bash scripts/install-deps.sh

gen=()
[[ -f $DIR/CMakeCache.txt ]] || gen=(-G Ninja)
cmake -S "$ROOT" -B "$DIR" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DVASKEL_TESTS=OFF -DVASKEL_BENCH=ON \
  -DVASKEL_SANITIZE=OFF >/dev/null
cmake --build "$DIR" -j "$JOBS" --target vaskel_benchmarks

# The bench tree builds no tests and so no dev host: bench_memory drives the
# test tree's.
if [[ -z ${VASKEL_DEVHOST:-} && -x $ROOT/build/vaskel-devhost ]]; then
  export VASKEL_DEVHOST=$ROOT/build/vaskel-devhost
fi

mapfile -t benches <"$DIR/bench/benchmarks.txt"
failed=0
ran=0
for exe in "${benches[@]}"; do
  [[ -n $exe ]] || continue
  name=$(basename "$exe")
  if ((${#only[@]})); then
    printf '%s\n' "${only[@]}" | grep -qxF "$name" || continue
  fi
  printf '\n==== %s\n' "$name"
  ran=$((ran + 1))
  "$exe" "${args[@]}" || { echo "bench.sh: $name failed" >&2; failed=$((failed + 1)); }
done
((ran > 0)) || { echo "bench.sh: no benchmark matched" >&2; exit 1; }
((failed == 0))
