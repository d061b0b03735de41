#!/usr/bin/env bash
# The rename figure of bench_links from two builds, run alternately on the
# same generated vault, so that a change of machine load hits both alike.
#
#   bash bench/rename_vs_build.sh OTHER_BENCH_LINKS [THIS_BENCH_LINKS] [-- ARGS...]
#   OTHER_BENCH_LINKS   bench_links of the build compared with
#   THIS_BENCH_LINKS    default: build-bench/bench/bench_links
#   ARGS                passed to both (default: --reps 15)
#   ROUNDS=N            runs of each binary (default 7)
#   VASKEL_BENCH_CACHE  where the shared vault is kept (default build-bench/bench-vaults)
#
# Prints each run's rename median, then the median of those for each build
# and their ratio (this build over the other).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
(($#)) || { sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 2; }
other=$1
shift
this=build-bench/bench/bench_links
if (($#)) && [[ $1 != -- ]]; then
  this=$1
  shift
fi
args=(--reps 15)
if (($#)) && [[ $1 == -- ]]; then
  shift
  args=("$@")
fi
rounds=${ROUNDS:-7}
export VASKEL_BENCH_CACHE=${VASKEL_BENCH_CACHE:-$PWD/build-bench/bench-vaults}
mkdir -p "$VASKEL_BENCH_CACHE"

# The median (ms) of the rename line of one run.
rename_ms() {
  "$1" "${args[@]}" 2>/dev/null | awk '/rename_entry/ { for (i = 1; i < NF; ++i) if ($i == "median") print $(i + 1) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

a=()
b=()
for ((r = 1; r <= rounds; ++r)); do
  # Which build goes first changes every round.
  if ((r % 2)); then
    x=$(rename_ms "$other")
    y=$(rename_ms "$this")
  else
    y=$(rename_ms "$this")
    x=$(rename_ms "$other")
  fi
  [[ -n $x && -n $y ]] || { echo "rename_vs_build: a run failed" >&2; exit 1; }
  a+=("$x")
  b+=("$y")
  printf 'round %d: other %8.2f ms   this %8.2f ms\n' "$r" "$x" "$y"
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
printf 'rename median: other %.2f ms, this %.2f ms, this/other %.2f (%d rounds of %s)\n' \
  "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')" "$rounds" "${args[*]}"
