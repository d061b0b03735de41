#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file of
# src/ in the compilation database of a configured build, in parallel, and
# fails on any finding. Headers of src/ are checked through the files that
# include them. Needs a configured build (cmake writes
# compile_commands.json) and generated headers, so run it after a build.
# The whole of src/ (about 150 files) costs some 15 s of CPU a file, about
# five minutes on 8 free cores, so the test command leaves it out: run it
# by hand over what you change (`bash scripts/tidy.sh src/vault/notes.cpp`)
# or over everything before a release. Needs clang-tidy-19 (Debian 12 has
# it: apt-get install clang-tidy-19); clang-tidy-14 cannot read our C++23.
#
#   bash scripts/tidy.sh [FILE...]   only these files (paths under src/)
#   VASKEL_BUILD=DIR                 build tree (default build)
#   VASKEL_JOBS=N                    parallel clang-tidy processes (default: all cores)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=$(realpath -m "${VASKEL_BUILD:-build}")
JOBS=${VASKEL_JOBS:-$(nproc)}
TIDY=${CLANG_TIDY:-clang-tidy-19}

if [[ ! -f $BUILD/compile_commands.json ]]; then
  echo "tidy.sh: no $BUILD/compile_commands.json; configure and build first" >&2
  exit 1
fi
command -v "$TIDY" >/dev/null 2>&1 || {
  echo "tidy.sh: $TIDY not found (apt-get install clang-tidy-19)" >&2
  exit 1
}

if (($# > 0)); then
  files=("$@")
else
  # The translation units of src/ the build compiles (generated sources and
  # other trees left out), each once.
  mapfile -t files < <(python3 - "$BUILD/compile_commands.json" "$PWD/src/" <<'PY'
import json, os, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(sys.argv[2]) and path not in seen:
        seen.add(path)
        print(path)
PY
  )
fi

start=$SECONDS
log=$(mktemp "${TMPDIR:-/tmp}/vaskel-tidy.XXXXXX")
trap 'rm -f "$log"' EXIT
# One clang-tidy per file; its findings come out whole, as each prints only
# when it ends. The compile commands are gcc's, whose warnings the -Werror
# build owns; clang warns besides of libstdc++ 12's own use of the
# deprecated std::get_temporary_buffer (under std::stable_sort), which no
# change of ours can silence.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$JOBS" -n 1 "$TIDY" -p "$BUILD" --quiet --extra-arg=-Wno-deprecated-declarations >"$log" 2>&1 ||
  status=$?
# clang-tidy prints "N warnings generated." for the headers it kept quiet
# about; only the findings matter. A header's finding comes once for each
# file that includes it: the closing list names each finding once.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
findings=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$log" | sort -u || true)
echo "tidy.sh: ${#files[@]} files in $((SECONDS - start))s"
if ((status != 0)) || [[ -n $findings ]]; then
  [[ -n $findings ]] && printf '%s\n' "$findings"
  echo "tidy.sh: $(grep -c . <<<"$findings") findings" >&2
  exit 1
fi
