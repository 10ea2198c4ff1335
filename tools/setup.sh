#!/usr/bin/env bash
# Set-up for a fresh Debian machine: installs what is missing, builds, then
#   bash tools/setup.sh demo   runs Keymill's main job in a sandbox folder
#   bash tools/setup.sh test   runs all tests
#   bash tools/setup.sh package   builds the Debian package build/keymill_<version>_amd64.deb
#   bash tools/setup.sh windows  cross-builds for Windows (build-windows/, x86_64 with the
#                              tests; build-windows-i686/, the 32-bit programs) and runs the
#                              Windows tests under Wine in a private prefix
# Extra CMake options can be passed in KEYMILL_CMAKE_OPTIONS; the build folder
# in KEYMILL_BUILD_DIR (default: build).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KEYMILL_BUILD_DIR:-$here/build}
job=${1:-}

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libasound2-dev libasound2-plugins alsa-utils
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev xvfb xauth
  qt6-translations-l10n libxml2-utils librsvg2-bin python3-mpmath)
# Only the package job needs these: man pages, shared-library dependencies, checks.
package_tools=(help2man dpkg-dev file xz-utils lintian)

# What the Windows build needs besides cmake and ninja.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64
  googletest libcli11-dev nsis)

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYMILL_WERROR=ON \
    ${KEYMILL_CMAKE_OPTIONS:-}
  cmake --build "$build"
}

case "$job" in
  demo)
    install_missing
    configure_and_build
    exec bash "$here/tools/demo.sh" "$build"
    ;;
  test)
    install_missing
    configure_and_build
    cd "$build"
    exec ctest --output-on-failure --timeout 900 -j "$(nproc)"
    ;;
  package)
    install_missing "${package_tools[@]}"
    configure_and_build
    cd "$build"
    rm -f keymill_*.deb
    cpack -G DEB
    ls "$build"/keymill_*_*.deb
    ;;
  windows)
    # The Linux packages too: the end-to-end check compares with the Linux build.
    install_missing "${windows_packages[@]}"
    exec bash "$here/tools/windows.sh"
    ;;
  *)
    echo "usage: bash tools/setup.sh demo|test|package|windows" >&2
    exit 2
    ;;
esac
