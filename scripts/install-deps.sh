#!/usr/bin/env bash
# Installs the Debian 12 packages Vaskel needs to build, test and run.
# Only what is missing is installed, so a second run prints nothing and
# touches neither the network nor the package lists.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config git
  # libraries of the back end and its tests and benchmarks
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libcpp-httplib-dev
  libcurl4-openssl-dev libzip-dev libbrotli-dev libfmt-dev uuid-dev libicu-dev
  libglib2.0-dev libqpdf-dev curl libx11-dev libxtst-dev
  # the updater checks the signatures of updates
  libsodium-dev
  # the desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tools the tests and scripts call; pdftotext finds the headings of an
  # exported PDF (poppler runs as a child, never linked), qpdf checks them;
  # strace watches the order of a rewrite's flushes
  ripgrep zip unzip poppler-utils qpdf strace
  # the C++ formatter the test command checks the tree with
  clang-format-14
  # a display and a session bus for the desktop tests, the WebDriver of the
  # desktop's engine for its suite, a browser for the front end's
  xvfb dbus xauth webkit2gtk-driver chromium
  # Chinese glyphs for the Chinese interface in the browser tests' screenshots and the print view
  fonts-noto-cjk
)

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

# One query for the whole list; packages dpkg has never heard of are simply
# absent from its answer.
declare -A have=()
while read -r name status; do
  [[ $status == installed ]] && have[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  [[ -n ${have[$p]:-} ]] || missing+=("$p")
done

# Node may come from outside Debian (a newer one than Debian ships); only when
# there is none at all do we take Debian's.
command -v node >/dev/null 2>&1 || is_installed nodejs || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || is_installed npm || missing+=(npm)

((${#missing[@]} == 0)) && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo --preserve-env=DEBIAN_FRONTEND)
  else
    echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
