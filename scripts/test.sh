#!/usr/bin/env bash
# The one test command: installs what is missing, builds the release and the
# sanitizer trees, runs every suite and closes with one line
# "N passed, N failed" over all of them. Exits non-zero when a test or a
# build failed.
#
#   VASKEL_JOBS=N             parallel build and test jobs (default: all cores)
#   VASKEL_BUILD=DIR          release tree (default build)
#   VASKEL_BUILD_ASAN=DIR     sanitizer tree (default build-asan)
#   VASKEL_BUILD_TSAN=DIR     ThreadSanitizer tree (default build-tsan)
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
JOBS=${VASKEL_JOBS:-$(nproc)}
BUILD=$(realpath -m "${VASKEL_BUILD:-build}")
BUILD_ASAN=$(realpath -m "${VASKEL_BUILD_ASAN:-build-asan}")
BUILD_TSAN=$(realpath -m "${VASKEL_BUILD_TSAN:-build-tsan}")
LOGDIR=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-test.XXXXXX")
trap 'rm -rf "$LOGDIR"' EXIT

total_pass=0
total_fail=0
summary=()

# Deliberately not shaped like the closing line, so that only the last line
# of the run reads as the total.
record() {  # suite passed failed
  total_pass=$((total_pass + $2))
  total_fail=$((total_fail + $3))
  summary+=("$(printf '  %-24s passed %5d   failed %5d' "$1" "$2" "$3")")
}

step() { printf '\n==== %s\n' "$*"; }

# The names of failed tests, gathered from each suite's log, so the end of
# the output (often all a CI page keeps) says which ones failed.
failures=()
flaky=()
note_failures() {  # suite log
  local line
  while IFS= read -r line; do
    [[ -n $line ]] && failures+=("  $1: $line")
  done < <(sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g' "$2" | awk '
    # ctest: the list after "The following tests FAILED:"
    /^The following tests FAILED:/ { inlist = 1; next }
    inlist && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+/, ""); print; next }
    inlist { inlist = 0 }
    # vitest: " FAIL  file > suite > test" and "  × suite > test"
    /^[[:space:]]*FAIL[[:space:]]/ { sub(/^[[:space:]]*FAIL[[:space:]]+/, ""); if (!seen[$0]++) print; next }
    # node test runner: "not ok N - name"
    /^not ok [0-9]+ - / { sub(/^not ok [0-9]+ - /, ""); if (!seen[$0]++) print }
  ' | head -n 40)
}

elapsed() { printf '%dm%02ds' $((SECONDS / 60)) $((SECONDS % 60)); }

# --- dependencies -------------------------------------------------------------
step "dependencies"
if ! bash scripts/install-deps.sh; then
  # The builds below show whether anything essential is really missing.
  record "dependencies" 0 1
fi

# --- C++ trees -------------------------------------------------------------------
build_tree() {  # name dir cmake-args...
  local name=$1 dir=$2
  shift 2
  local gen=()
  # An existing tree keeps the generator it was made with.
  [[ -f $dir/CMakeCache.txt ]] || gen=(-G Ninja)
  step "configure and build $name ($dir) [$(elapsed)]"
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@" && cmake --build "$dir" -j "$JOBS"
}

run_ctest() {  # name dir [ctest-args...]
  local name=$1 dir=$2 log="$LOGDIR/$1.ctest.log" rc line
  shift 2
  step "tests: $name [$(elapsed)]"
  (cd "$dir" && ctest -j "$JOBS" --output-on-failure --no-tests=error --timeout 240 "$@") 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  # "97% tests passed, 3 tests failed out of 100"
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -z $line ]]; then
    # No count at all (no tests found, ctest itself failed): one failure, so
    # the run cannot pass.
    record "$name" 0 1
    return
  fi
  local failed total
  failed=$(sed -E 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  # A non-zero exit with nothing counted as failed still fails the run.
  ((rc != 0 && failed == 0)) && failed=1
  ((failed > 0)) && note_failures "$name" "$log"
  record "$name" $((total - failed)) "$failed"
}

suite_cxx() {  # name dir cmake-args...
  local name=$1 dir=$2
  shift 2
  if build_tree "$name" "$dir" "$@"; then
    run_ctest "$name" "$dir"
  else
    echo "test.sh: the $name build failed" >&2
    record "$name (build failed)" 0 1
  fi
}

# --- front end, built once -------------------------------------------------------
# Both C++ trees embed this build, and the web suites below test it, so the
# front end is installed and built once rather than three times.
web_built=0
web_prebuilt=(-DVASKEL_WEB_PREBUILT=)
if [[ -f web/package.json ]]; then
  step "front end: npm ci [$(elapsed)]"
  if (cd web && npm ci --no-audit --no-fund); then
    step "front end: build [$(elapsed)]"
    if (cd web && npm run build); then
      web_built=1
      web_prebuilt=(-DVASKEL_WEB_PREBUILT="$ROOT/web/dist")
    else
      record "web (build failed)" 0 1
    fi
  else
    record "web (npm ci failed)" 0 1
  fi
fi

# --- code checks: the linters and formatters ----------------------------------------
# Each is one check: the linter's rules (hooks, promises, unused values, the
# front end's import direction), and the two formatters.
check() {  # name command...
  local name=$1; shift
  step "check: $name [$(elapsed)]"
  if "$@" 2>&1 | tee "$LOGDIR/check-$name.log"; then record "check $name" 1 0
  else record "check $name" 0 1; failures+=("  check: $name"); fi
}
if [[ -f web/package.json ]] && [[ -d web/node_modules ]]; then
  check eslint bash -c 'cd web && npm run --silent lint'
  check prettier bash -c 'cd web && npm run --silent format:check'
fi
check clang-format bash -c 'git ls-files "src/*.[ch]pp" "tests/*.[ch]pp" "bench/*.[ch]pp" | xargs clang-format-14 --dry-run --Werror'

# Warnings are errors in the release tree. Not in the sanitizer tree: there
# gcc 12 warns of maybe-uninitialised members inside libstdc++'s own
# std::function (from std::regex), which no change of ours can silence.
suite_cxx "release" "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKEL_WERROR=ON "${web_prebuilt[@]}"
# clang-tidy (scripts/tidy.sh) is not run here: over all of src/ it costs
# some five minutes of eight cores, more than this command's budget allows.

# The ThreadSanitizer tree builds only the threaded suites' target, niced,
# beside the sanitizer tree's tests and the web suites (which leave cores
# idle while they wait on children and browsers); its tests run at the end.
tsan_build() {
  local gen=()
  [[ -f $BUILD_TSAN/CMakeCache.txt ]] || gen=(-G Ninja)
  cmake -S "$ROOT" -B "$BUILD_TSAN" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKEL_TSAN=ON \
    -DVASKEL_BENCH=OFF "${web_prebuilt[@]}" &&
    nice -n 10 cmake --build "$BUILD_TSAN" -j "$JOBS" --target vaskel_tsan_tests
}

build_tree "sanitize" "$BUILD_ASAN" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKEL_SANITIZE=ON -DVASKEL_BENCH=OFF \
  "${web_prebuilt[@]}"
asan_built=$?
step "configure and build tsan ($BUILD_TSAN), in the background [$(elapsed)]"
tsan_build >"$LOGDIR/tsan.build.log" 2>&1 &
tsan_pid=$!
if ((asan_built == 0)); then
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    run_ctest "sanitize" "$BUILD_ASAN"
else
  echo "test.sh: the sanitize build failed" >&2
  record "sanitize (build failed)" 0 1
fi

# --- front end ---------------------------------------------------------------------
# Sums what the front end's runners report: Vitest ("Tests  3 failed | 40
# passed (43)"), Playwright ("  40 passed (12.3s)", "  3 failed") and node's
# runner ("# pass 40" / "ℹ fail 3").
count_web() {  # log -> "passed failed"
  sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g' "$1" | awk '
    /^[[:space:]]*Tests[[:space:]]+[0-9]/ {
      if (match($0, /[0-9]+ passed/)) p += substr($0, RSTART, RLENGTH) + 0
      if (match($0, /[0-9]+ failed/)) f += substr($0, RSTART, RLENGTH) + 0
      next
    }
    /^[[:space:]]*[0-9]+ passed( \(.*\))?[[:space:]]*$/ { p += $1; next }
    /^[[:space:]]*[0-9]+ (failed|flaky)[[:space:]]*$/ { if ($2 == "failed") f += $1; next }
    /^(#|ℹ) pass [0-9]+[[:space:]]*$/ { p += $3; next }
    /^(#|ℹ) fail [0-9]+[[:space:]]*$/ { f += $3; next }
    END { printf "%d %d\n", p, f }'
}

if ((web_built)); then
  step "front end: tests [$(elapsed)]"
  # `npm test` without its build step: web/dist is the build made above.
  (cd web && CI=${CI:-true} npm run build:harness && CI=${CI:-true} npx vitest run) 2>&1 | tee "$LOGDIR/web.log"
  rc=${PIPESTATUS[0]}
  read -r wp wf < <(count_web "$LOGDIR/web.log")
  ((rc != 0 && wf == 0)) && wf=1
  ((wf > 0)) && note_failures "web" "$LOGDIR/web.log"
  mapfile -t flaky < <(sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g' "$LOGDIR/web.log" | grep -E '^flaky: ' | sed -E 's/^flaky: /  web: /' | head -n 40)
  record "web" "$wp" "$wf"

  # Two thousand generated notes opened, saved, edited once and saved again.
  step "front end: note corpus [$(elapsed)]"
  (cd web && VASKEL_BUILD="$BUILD" npm run bench:corpus) 2>&1 | tee "$LOGDIR/corpus.log"
  rc=${PIPESTATUS[0]}
  read -r cp cf < <(count_web "$LOGDIR/corpus.log")
  ((rc != 0 && cf == 0)) && cf=1
  ((cf > 0)) && note_failures "corpus" "$LOGDIR/corpus.log"
  record "corpus" "$cp" "$cf"
fi

# --- desktop: the real program in WebKitGTK, driven through WebKitWebDriver ---------
# The smaller set that proves what users get: the release tree's program, on
# displays and session buses of its own.
if ((web_built)) && [[ -x $BUILD/vaskel ]]; then
  step "desktop: tests [$(elapsed)]"
  (cd web && CI=${CI:-true} VASKEL_BIN="$BUILD/vaskel" npm run test:desktop) 2>&1 | tee "$LOGDIR/desktop.log"
  rc=${PIPESTATUS[0]}
  read -r dp df < <(count_web "$LOGDIR/desktop.log")
  ((rc != 0 && df == 0)) && df=1
  ((df > 0)) && note_failures "desktop" "$LOGDIR/desktop.log"
  mapfile -t -O "${#flaky[@]}" flaky < <(sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g' "$LOGDIR/desktop.log" | grep -E '^flaky: ' |
    sed -E 's/^flaky: /  desktop: /' | head -n 40)
  record "desktop" "$dp" "$df"
fi

# --- MCP client: the official SDK against the built programs -------------------------
# It installs its own packages, so a clean clone needs nothing more.
if [[ -f tests/agents/mcp-client/package.json ]]; then
  step "mcp client: npm ci [$(elapsed)]"
  if (cd tests/agents/mcp-client && npm ci --no-audit --no-fund); then
    step "mcp client: npm test [$(elapsed)]"
    (cd tests/agents/mcp-client && VASKEL_BIN="$BUILD/vaskel" VASKEL_DEVHOST_BIN="$BUILD/vaskel-devhost" npm test) 2>&1 |
      tee "$LOGDIR/mcp-client.log"
    rc=${PIPESTATUS[0]}
    read -r mp mf < <(count_web "$LOGDIR/mcp-client.log")
    ((rc != 0 && mf == 0)) && mf=1
    ((mf > 0)) && note_failures "mcp client" "$LOGDIR/mcp-client.log"
    record "mcp client" "$mp" "$mf"
  else
    record "mcp client (npm ci failed)" 0 1
  fi
fi

# --- ThreadSanitizer: the threaded suites ------------------------------------------
step "tsan: waiting for its build [$(elapsed)]"
if wait "$tsan_pid"; then
  tail -n 3 "$LOGDIR/tsan.build.log"
  # A race report fails the test it came from (exit code 66).
  TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} run_ctest "tsan" "$BUILD_TSAN" -L tsan
else
  cat "$LOGDIR/tsan.build.log"
  echo "test.sh: the tsan build failed" >&2
  record "tsan (build failed)" 0 1
fi

# --- total ---------------------------------------------------------------------------
step "summary [$(elapsed)]"
if ((${#flaky[@]})); then
  echo "passed only when run again:"
  printf '%s\n' "${flaky[@]}"
fi
if ((${#failures[@]})); then
  echo "failed:"
  printf '%s\n' "${failures[@]}"
fi
printf '%s\n' "${summary[@]}"
echo "$total_pass passed, $total_fail failed"
((total_fail == 0))
