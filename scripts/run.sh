#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample vault and starts Vaskel on
# it. Where no desktop can start (no display, or the desktop host not built),
# it says so and shows the vaskel command line at work on that vault.
#
#   bash scripts/run.sh [--fresh]
#   VASKEL_SAMPLE=DIR   where the sample vault lives (default /tmp/vaskel-sample)
#   --fresh             rebuild the sample vault even when it exists
#   VASKEL_BUILD=DIR    build folder (default build)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
BUILD=$(realpath -m "${VASKEL_BUILD:-build}")
VAULT=${VASKEL_SAMPLE:-/tmp/vaskel-sample}
JOBS=${VASKEL_JOBS:-$(nproc)}
FRESH=0
VASKEL_BUILT=0

if [[ -t 1 ]]; then
  say() { printf '\n\033[1m%s\033[0m\n' "$*"; }
else
  say() { printf '\n== %s\n' "$*"; }
fi

# --- build ------------------------------------------------------------------

build() {
  local gen=()
  [[ -f $BUILD/CMakeCache.txt ]] || gen=(-G Ninja)
  say "Building into $BUILD"
  cmake -S "$ROOT" -B "$BUILD" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$JOBS" --target vaskel-devhost
  # Without the program itself the dev host still shows the back end at work.
  if cmake --build "$BUILD" -j "$JOBS" --target vaskel; then
    VASKEL_BUILT=1
  else
    VASKEL_BUILT=0
    echo "run.sh: building vaskel failed (see above); going on with the dev host" >&2
  fi
}

# --- the sample vault ---------------------------------------------------------

note() {  # rel, text on stdin
  mkdir -p "$(dirname "$VAULT/notes/$1")"
  cat >"$VAULT/notes/$1"
}

make_sample_vault() {
  if [[ -f $VAULT/.vaskel-sample && $FRESH == 1 ]]; then
    rm -rf "$VAULT"
  fi
  if [[ -f $VAULT/notes/Welcome.md ]]; then
    say "Using the sample vault in $VAULT (--fresh rebuilds it)"
    return
  fi
  if [[ -e $VAULT && -n $(ls -A "$VAULT" 2>/dev/null) && ! -f $VAULT/.vaskel-sample ]]; then
    echo "run.sh: $VAULT exists and is not a sample vault; set VASKEL_SAMPLE to another folder" >&2
    exit 1
  fi
  say "Creating a sample vault in $VAULT"
  # An existing data folder tells vault activation this is not a new vault,
  # so it does not add its getting-started notes to ours.
  mkdir -p "$VAULT/notes" "$VAULT/.vaskel"
  : >"$VAULT/.vaskel-sample"

  note Welcome.md <<'EOF'
# Welcome

This is a small sample vault. Every note is a plain Markdown file under
`notes/`, so any editor can change it while Vaskel runs.

Last opened: never

Start with [[Note-taking principles]], look at the [[Website relaunch|relaunch project]]
and today's [[2026-01-31|journal entry]]. Books are collected in
[Reading list](Reading/Reading%20list.md).

## Things to try

- [ ] Open the link graph and find the most linked note
- [ ] Search for `#idea`
- [x] Create a vault

#welcome #meta
EOF

  note "Note-taking principles.md" <<'EOF'
# Note-taking principles

> Write notes as if you were explaining them to a friend.

## Atomic notes

One idea per note. Link generously: [[Garden ideas]] grew out of a single
note about [[Reading/How to take smart notes#Fleeting notes|fleeting notes]].

## Links over folders

Folders hold projects; links hold ideas. See [[Welcome]].

#method #idea
EOF

  note "Garden ideas.md" <<'EOF'
# Garden ideas

- Raised beds along the south fence #garden/beds
- A rain barrel under the shed's gutter #garden/water
- Ask about seed swaps at the library, see [[Meetings/Weekly sync]]

## To do

- [ ] Measure the fence !low @2026-03-01
- [ ] Order two barrels #garden/water

```text
bed A: 120 x 60 cm
bed B: 180 x 60 cm
```

#idea
EOF

  note "Reading/Reading list.md" <<'EOF'
# Reading list

| Title | Status |
|---|---|
| [[How to take smart notes]] | reading |
| The Timeless Way of Building | next |
| A Pattern Language | someday |

- [ ] Finish chapter 4 of [[How to take smart notes]] @2026-02-07
#reading
EOF

  note "Reading/How to take smart notes.md" <<'EOF'
# How to take smart notes

## Fleeting notes

Quick captures, thrown away once processed. They feed [[Note-taking principles]].

## Permanent notes

Written in full sentences, linked to what is already there.

## Quotes

> The slip-box is a partner to think with.

#reading #method
EOF

  note "Meetings/Weekly sync.md" <<'EOF'
# Weekly sync

## 2026-01-28

- Website copy is late; moved to [[Website relaunch]]
- Seed swap at the library on Saturday ([[Garden ideas]])

## Action items

- [x] Send the agenda
- [ ] Book the room for February !medium @2026-02-02
EOF

  note journal/2026-01-30.md <<'EOF'
# 2026-01-30

- Reviewed the relaunch tasks with Mia
- Idea: a page that lists every #idea note
EOF

  note journal/2026-01-31.md <<'EOF'
# 2026-01-31

- Started the sample vault, see [[Welcome]]
- [ ] Call the printer about the flyers @2026-02-03
- [x] Water the seedlings

#journal
EOF

  mkdir -p "$VAULT/notes/Projects/Website relaunch"
  : >"$VAULT/notes/Projects/Website relaunch/.vaskel-project"

  note "Projects/Website relaunch/Website relaunch.md" <<'EOF'
# Website relaunch

The new site goes live on 2026-03-15. Tasks live in [[Projects/Website relaunch/Tasks|Tasks]];
decisions in the [[Meetings/Weekly sync|weekly sync]].

## Goals

1. Faster pages
2. A blog that the whole team can write for
3. Accessible forms

#project/website
EOF

  note "Projects/Website relaunch/Tasks.md" <<'EOF'
# Tasks

- [/] Write the landing page copy !high +scout ◷2026-01-20
- [ ] Pick the colour palette !medium @2026-02-10 ◷2026-01-22
- [ ] Migrate the old blog posts #content ◷2026-01-22
  - [ ] Export from the old system
  - [ ] Fix the image links
- [ ] Set up redirects for the old URLs !urgent @2026-03-10
- [x] Register the new domain ✓2026-01-18 ◷2026-01-05
- [-] Print flyers ✗2026-01-25 ◷2026-01-10
EOF
}

# --- ways to start ----------------------------------------------------------------

have_display() { [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; }

# The desktop window is a module beside the program, loaded when vaskel
# starts without a command word; it can open when the module is there and
# links the web view.
desktop_built() {
  ((VASKEL_BUILT)) && [[ -f $BUILD/vaskel-desktop.so ]] &&
    ldd "$BUILD/vaskel-desktop.so" 2>/dev/null | grep -q libwebkit2gtk
}

# The command line answers `vaskel version` with status 0.
cli_built() { ((VASKEL_BUILT)) && timeout 10 "$BUILD/vaskel" version </dev/null >/dev/null 2>&1; }

# What this run shows: "desktop" (the window, when a display exists and the
# desktop module is built), else "cli" (the command line at work on the
# sample vault), else "devhost" (the back end through the dev host).
start_mode() {
  if have_display && desktop_built; then
    echo desktop
  elif cli_built; then
    echo cli
  else
    echo devhost
  fi
}

start_desktop() {
  # Deep links (vaskel:...) and Markdown files reach the running application
  # through its desktop entry.
  local apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
  mkdir -p "$apps"
  cat >"$apps/app.vaskel.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Vaskel
Comment=Markdown notes in a folder
Exec="$BUILD/vaskel" %U
Terminal=false
Categories=Office;TextEditor;
MimeType=x-scheme-handler/vaskel;text/markdown;
StartupNotify=true
EOF
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
  command -v xdg-mime >/dev/null && xdg-mime default app.vaskel.desktop x-scheme-handler/vaskel || true
  # The application opens the vault it opened last; activating the sample
  # vault once through the dev host records it as that vault.
  if [[ -x $BUILD/vaskel-devhost ]] && "$BUILD/vaskel-devhost" run --vault "$VAULT" </dev/null >/dev/null; then
    say "Starting Vaskel on $VAULT"
  else
    say "Starting Vaskel; open the vault $VAULT from its vault picker"
  fi
  exec "$BUILD/vaskel"
}

# One command line run, shown as typed; its output cut after 20 lines.
run_cli() {
  printf '\n$ vaskel'
  printf ' %q' "$@"
  printf '\n'
  VASKEL_VAULT=$VAULT "$BUILD/vaskel" "$@" 2>&1 | awk 'NR <= 20 { print } END { if (NR > 20) printf "… (%d more lines)\n", NR - 20 }' || true
}

show_cli() {
  say "The vaskel command line on the sample vault (VASKEL_VAULT=$VAULT)"
  run_cli vault
  run_cli list
  run_cli read Welcome.md
  run_cli outline "Note-taking principles.md"
  run_cli section "Reading/How to take smart notes.md" "Fleeting notes"
  run_cli search garden
  run_cli backlinks Welcome.md
  run_cli tasks
  run_cli read "No such note.md"
  printf '\nMore: %s help\n' "$BUILD/vaskel"
}

json_string() { node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))'; }

# Prints the dev host's answer lines readably; the commands of the requests,
# in order, are the arguments.
read -r -d '' PRINTER <<'EOF' || true
// Each argument is "command|label".
const requests = process.argv.slice(1).map((a) => a.split("|"));
const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
let i = 0;
const indent = (s, n = 4) => s.replace(/^(?=.)/gm, " ".repeat(n));
const tree = (nodes, depth = 0) => nodes.flatMap((n) => [
  `${"  ".repeat(depth)}${n.kind === "folder" ? "▸ " + n.name + "/" : "• " + n.name}`,
  ...(n.children ? tree(n.children, depth + 1) : []),
]);
for (const line of lines) {
  let msg;
  try { msg = JSON.parse(line); } catch { console.log("  (not JSON) " + line); continue; }
  if ("event" in msg) { console.log(`  event ${msg.event} → ${JSON.stringify(msg.payload)}`); continue; }
  const [cmd, label] = requests[i++] ?? ["?", ""];
  console.log(`\n→ ${cmd}${label ? " (" + label + ")" : ""}`);
  if (!msg.ok) { console.log(indent(`error: ${JSON.stringify(msg.error)}`)); continue; }
  const v = msg.value;
  if (cmd === "load_tree" && Array.isArray(v)) console.log(indent(tree(v).join("\n")));
  else if (cmd === "read_note" && typeof v === "string") console.log(indent(v.trimEnd()));
  else if (cmd === "save_note" && v && v.kind)
    console.log(indent(v.kind + (v.by ? ` (the other writer was ${v.by})` : "") +
      (v.kind === "merged" ? ": both edits kept, " + v.text.split("\n").length + " lines written" : "")));
  else if (cmd === "note_history" && Array.isArray(v))
    console.log(indent(v.length ? v.map((s) => `${new Date(s.timestamp).toISOString()}  ${s.size} bytes${s.agent ? "  by " + s.agent : ""}`).join("\n") : "(no snapshots)"));
  else {
    const text = JSON.stringify(v, null, 2) ?? "null";
    const shown = text.split("\n");
    console.log(indent(shown.slice(0, 30).join("\n") + (shown.length > 30 ? "\n…" : "")));
  }
}
if (i < requests.length) console.log(`\n(${requests.length - i} request(s) got no answer)`);
EOF

show_devhost() {
  say "The dev host on the sample vault: $BUILD/vaskel-devhost run --vault $VAULT"
  local note=$VAULT/notes/Welcome.md now base appended edited requests=() names=()
  now=$(date '+%Y-%m-%d %H:%M')
  base=$(json_string <"$note")
  appended=$( { cat "$note"; printf -- '- [x] Ran the sample on %s\n' "$now"; } | json_string)
  edited=$(sed "s/^Last opened: .*/Last opened: $now/" "$note" | json_string)
  request() { names+=("$1|$2"); requests+=("{\"command\":\"$1\",\"args\":$3}"); }
  request load_tree "the note tree" '{}'
  request read_note "" '{"rel":"Welcome.md"}'
  request save_note "a line added at the end" "{\"rel\":\"Welcome.md\",\"content\":$appended,\"base\":$base}"
  request save_note "an editor that loaded the note before that save changes another line" \
    "{\"rel\":\"Welcome.md\",\"content\":$edited,\"base\":$base}"
  request read_note "both changes are in" '{"rel":"Welcome.md"}'
  request note_history "the texts each save replaced" '{"rel":"Welcome.md"}'
  request read_note "a note that does not exist" '{"rel":"No such note.md"}'

  local out rc=0
  out=$(printf '%s\n' "${requests[@]}" | timeout 60 "$BUILD/vaskel-devhost" run --vault "$VAULT" 2>&1) || rc=$?
  if [[ $rc -ne 0 && -z $out ]]; then
    echo "vaskel-devhost exited with status $rc and printed nothing" >&2
    return 1
  fi
  if ! grep -q '^{' <<<"$out"; then
    printf '%s\n' "$out"
    echo "vaskel-devhost did not answer (status $rc)" >&2
    return 1
  fi
  grep '^{' <<<"$out" | node -e "$PRINTER" "${names[@]}"
  grep -v '^{' <<<"$out" | sed 's/^/  (stderr) /' || true
  printf '\nTry it yourself: one JSON request per line,\n  %s run --vault %s\n  {"command":"read_note","args":{"rel":"Garden ideas.md"}}\n' \
    "$BUILD/vaskel-devhost" "$VAULT"
}

# --- main ---------------------------------------------------------------------------

main() {
  for arg in "$@"; do
    case $arg in
      --fresh) FRESH=1 ;;
      -h | --help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *) echo "run.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
  done

  bash "$ROOT/scripts/install-deps.sh"
  build
  make_sample_vault

  local mode
  mode=$(start_mode)
  if [[ $mode == desktop ]]; then
    start_desktop
  fi
  if ! have_display; then
    say "No display (\$DISPLAY and \$WAYLAND_DISPLAY are unset): the desktop window cannot open here."
  elif ((VASKEL_BUILT)); then
    say "The desktop module ($BUILD/vaskel-desktop.so) is not built: the window cannot open."
  fi
  if [[ $mode == cli ]]; then
    show_cli
  else
    # Without the program the dev host still shows the back end at work.
    show_devhost
  fi
}

# The tests source this file to ask start_mode alone.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
