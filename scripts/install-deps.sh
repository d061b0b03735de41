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
  # the C++ formatter the test command checks the tree with; curl and xz
  # fetch and unpack a Node.js when the machine's is too old
  clang-format-14 xz-utils
  # a display and a session bus for the desktop tests, the WebDriver of the
  # desktop's engine for its suite, a browser for the front end's
  xvfb dbus xauth webkit2gtk-driver chromium
  # Chinese glyphs for the Chinese interface in the browser tests' screenshots and the print view
  fonts-noto-cjk
)

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

# --- Node.js ------------------------------------------------------------------
# The front end's packages need Node.js 22.12 or later, but not 23: mermaid,
# its parser and commander ask >=22.12, vite ^20.19 || >=22.12, vitest
# ^20 || ^22 || >=24 (the "engines" of web/package-lock.json). Debian 12
# ships 18, and its backports have none newer. When the Node on PATH will not
# do, the official build from nodejs.org is put in /usr/local (ahead of
# Debian's on PATH), checked against the SHA-256 written here before it is
# unpacked. Any Node from elsewhere that is new enough is kept.
NODE_WANTED="22.12 or later (not 23)"
NODE_VERSION=v22.24.0
declare -A NODE_SHA256=(
  [x64]=d97f6cf3dcda8aac8401ffc168b0e6b6debb387a10816752e40e4bc88de33fa2
  [arm64]=2c80687029b236cb3db838be270e061391b6cee0bf32ac9aa303a3f15c405152
)
# Where it comes from and goes (the tests point both elsewhere).
NODE_DIST=${VASKEL_NODE_DIST:-https://nodejs.org/dist}
NODE_PREFIX=${VASKEL_NODE_PREFIX:-/usr/local}

node_version_ok() {  # version as `node --version` prints it: v22.12.0
  local major minor
  [[ $1 =~ ^v([0-9]+)\.([0-9]+)\. ]] || return 1
  major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
  if ((major == 22)); then ((minor >= 12)); else ((major >= 24)); fi
}

# Nothing when the Node on PATH will do; else what is wrong with it.
node_problem() {
  local version
  if ! command -v node >/dev/null 2>&1; then
    echo "there is no node on PATH"
    return
  fi
  version=$(node --version 2>/dev/null || true)
  node_version_ok "$version" && return
  echo "this machine's is ${version:-of no known version} ($(command -v node))"
}

# nodejs.org's name for this machine's architecture, if it builds for it.
node_arch() {
  case $(uname -m) in
    x86_64) echo x64 ;;
    aarch64) echo arm64 ;;
    *) return 1 ;;
  esac
}

# Downloads the build, checks it and unpacks it into the prefix; says why not.
install_node() {  # arch sudo-command...
  local arch=$1 name work sum
  shift
  name="node-$NODE_VERSION-linux-$arch"
  work=$(mktemp -d)
  if ! curl -fsSL --retry 3 -o "$work/$name.tar.xz" "$NODE_DIST/$NODE_VERSION/$name.tar.xz"; then
    echo "install-deps: could not download $NODE_DIST/$NODE_VERSION/$name.tar.xz" >&2
    rm -rf "$work"
    return 1
  fi
  sum=$(sha256sum "$work/$name.tar.xz" | cut -d' ' -f1)
  if [[ $sum != "${VASKEL_NODE_SHA256:-${NODE_SHA256[$arch]}}" ]]; then
    echo "install-deps: $name.tar.xz is not the build this script knows (SHA-256 $sum); nothing was installed" >&2
    rm -rf "$work"
    return 1
  fi
  "$@" mkdir -p "$NODE_PREFIX"
  if ! "$@" tar -xJf "$work/$name.tar.xz" -C "$NODE_PREFIX" --strip-components=1 --no-same-owner \
    "$name/bin" "$name/lib" "$name/include" "$name/share"; then
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}

ensure_node() {  # sudo-command...
  local problem arch
  problem=$(node_problem)
  [[ -z $problem ]] && return 0
  if arch=$(node_arch) && { (($# > 0)) || [[ $(id -u) -eq 0 ]] || [[ -w $NODE_PREFIX ]]; }; then
    echo "install-deps: the front end needs Node.js $NODE_WANTED and $problem: installing $NODE_VERSION from nodejs.org into $NODE_PREFIX"
    if install_node "$arch" "$@"; then
      hash -r
      problem=$(node_problem)
      [[ -z $problem ]] && return 0
    fi
  fi
  cat >&2 <<MSG
install-deps: the front end needs Node.js $NODE_WANTED and $problem.
  Install one and put it first on PATH: for example, as root, unpack the
  official build $NODE_DIST/$NODE_VERSION/node-$NODE_VERSION-linux-x64.tar.xz
  into /usr/local (tar -xJf FILE -C /usr/local --strip-components=1), whose
  bin/ comes before /usr/bin on PATH. Debian 12's own nodejs is 18.
MSG
  return 1
}

main() {
  # One query for the whole list; packages dpkg has never heard of are
  # simply absent from its answer.
  declare -A have=()
  local name status p
  while read -r name status; do
    [[ $status == installed ]] && have[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

  local missing=()
  for p in "${packages[@]}"; do
    [[ -n ${have[$p]:-} ]] || missing+=("$p")
  done

  local sudo=()
  if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null 2>&1; then
    sudo=(sudo --preserve-env=DEBIAN_FRONTEND)
  fi
  if ((${#missing[@]} > 0)); then
    if [[ $(id -u) -ne 0 ]] && ((${#sudo[@]} == 0)); then
      echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
      return 1
    fi
    echo "install-deps: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  ensure_node "${sudo[@]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
