# The common start of the scripts that try the Windows build under Wine,
# sourced with their arguments WINDOWS_BUILD_DIR LINUX_BUILD_DIR: sets
# win_build and linux_build (absolute), insists on a prepared WINEPREFIX and
# sets wine to the Wine command (wine64, or Debian's copy off the PATH).
win_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
: "${WINEPREFIX:?prepare a Wine prefix first}"
wine=(wine64)
command -v wine64 >/dev/null || wine=(/usr/lib/wine/wine64)
