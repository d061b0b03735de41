#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them, one after another: the
# back end's (bench/) and the front end's (web/bench/, in chromium against
# the real command layer, each against its bare reference in the same run).
#
#   bash scripts/bench.sh [NAME...] [-- ARGS...]
#   NAME      run only these: a back-end bench (bench_tree) or a front-end
#             one (web:editor, web:graph, web:tree, web:search, web:tasks,
#             web:activity, web:blocks); default: all
#   ARGS      passed to every back-end benchmark (e.g. --reps 30); the
#             front end's run with their own defaults
#   VASKEL_BENCH_BUILD=DIR   build folder (default build-bench)
#   VASKEL_BENCH_CACHE=DIR   where generated vaults are kept (default DIR/bench-vaults)
#   VASKEL_DEVHOST=PATH      dev host for bench_memory and the front end's
#                            (default build/vaskel-devhost, else one built in DIR)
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

WEB_BENCHES=(editor graph tree search tasks activity blocks)
wanted() {  # name
  ((${#only[@]} == 0)) || printf '%s\n' "${only[@]}" | grep -qxF "$1"
}
any_web=0
for w in "${WEB_BENCHES[@]}"; do wanted "web:$w" && any_web=1; done

# bench_memory and the front end's benches drive a dev host: the test
# tree's if there is one, else one built here (the bench tree leaves the
# tests out, so it is asked for apart).
if [[ -z ${VASKEL_DEVHOST:-} ]]; then
  if [[ -x $ROOT/build/vaskel-devhost ]]; then
    export VASKEL_DEVHOST=$ROOT/build/vaskel-devhost
  elif ((any_web)) || wanted bench_memory; then
    cmake -S "$ROOT" -B "$DIR" -DVASKEL_TESTS=ON >/dev/null
    cmake --build "$DIR" -j "$JOBS" --target vaskel-devhost
    export VASKEL_DEVHOST=$DIR/vaskel-devhost
  fi
fi
export VASKEL_GENVAULT=${VASKEL_GENVAULT:-$DIR/bench/vaskel-genvault}

mapfile -t benches <"$DIR/bench/benchmarks.txt"
failed=0
ran=0
for exe in "${benches[@]}"; do
  [[ -n $exe ]] || continue
  name=$(basename "$exe")
  wanted "$name" || continue
  printf '\n==== %s\n' "$name"
  ran=$((ran + 1))
  "$exe" "${args[@]}" || { echo "bench.sh: $name failed" >&2; failed=$((failed + 1)); }
done

if ((any_web)); then
  [[ -d web/node_modules ]] || (cd web && npm ci --no-audit --no-fund)
  for w in "${WEB_BENCHES[@]}"; do
    wanted "web:$w" || continue
    printf '\n==== web:%s\n' "$w"
    ran=$((ran + 1))
    (cd web && npm run --silent "bench:$w") || { echo "bench.sh: web:$w failed" >&2; failed=$((failed + 1)); }
  done
fi

((ran > 0)) || { echo "bench.sh: no benchmark matched" >&2; exit 1; }
((failed == 0))
