#!/usr/bin/env bash
# The Windows build and its tests under Wine (run through `bash tools/setup.sh windows`):
#   build-windows/        x86_64, with the test programs; keymill-cli.exe in app/
#   build-windows-i686/   the 32-bit libraries and keymill-cli.exe (Wine here runs
#                         64-bit programs only, so these are built, not run)
# The tests run in a private Wine prefix (build-windows/wine-prefix, or
# KEYMILL_WINEPREFIX) whose server is started first and kept running until the end:
# a cold Wine start inside ctest would hold its output pipe open.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build64=${KEYMILL_WINDOWS_BUILD_DIR:-$here/build-windows}
build32=${KEYMILL_WINDOWS_I686_BUILD_DIR:-$here/build-windows-i686}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

cross_build() {  # toolchain build-dir extra-options... -- targets...
  local toolchain=$1 dir=$2
  shift 2
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYMILL_WERROR=ON "${launcher[@]}" "${options[@]}"
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

start=$(date +%s)
echo "== Windows x86_64 build: $build64"
cross_build mingw-w64-x86_64.cmake "$build64"
echo "== Windows i686 build (compiled only): $build32"
cross_build mingw-w64-i686.cmake "$build32" -DKEYMILL_TESTS=OFF -- keymill-cli keymill
echo "== builds took $(( $(date +%s) - start )) s"

export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX=${KEYMILL_WINEPREFIX:-$build64/wine-prefix}
export WINEDEBUG=-all
# No Mono or Gecko installer questions in a headless prefix, and no menu
# entries written into the Linux desktop when the installer makes its own.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p
wine64 wineboot --init </dev/null >/dev/null 2>&1
# Windows are made by Wine's null display driver, so the wizard's tests need
# no X display; the driver is chosen when the prefix's processes start.
wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -k
wineserver -w
wineserver -p
wine64 wineboot </dev/null >/dev/null 2>&1

echo "== Keymill on Windows and on Linux make the same key material"
linux_build=${KEYMILL_BUILD_DIR:-$here/build}
if [ ! -x "$linux_build/app/keymill-cli" ] || [ ! -x "$linux_build/tools/keymill-sandbox" ]; then
  cmake -S "$here" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYMILL_WERROR=ON \
    "${launcher[@]}"
  cmake --build "$linux_build" -j "$jobs" --target keymill-cli keymill-sandbox keymill-sample-media
fi
bash "$here/tools/windows-e2e.sh" "$build64" "$linux_build"
echo "== The installer beside a sandbox Tessarin"
bash "$here/tools/windows-installer.sh" "$build64" "$linux_build"
echo "== Windows tests under Wine"
cd "$build64"
# A test program that Wine fails to start under load ends at once with no
# output (seen once in many runs); a second try tells that apart from a real
# failure, which fails again.
ctest --output-on-failure --timeout 600 -j "$jobs" --repeat until-pass:2
echo "== Windows step took $(( $(date +%s) - start )) s"
