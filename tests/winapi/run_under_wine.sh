#!/usr/bin/env bash
# Cross-compiles the Win32 platform layer with the conformance suite and the
# stand-in service, then runs the suite under wine64 in a fresh private
# WINEPREFIX, headless and with a time limit.
# Usage: run_under_wine.sh <source folder> <work folder>
set -euo pipefail
source_dir=$1
work=$2

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres "$wine" "$wineserver"; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_under_wine: $tool is missing; run scripts/setup"
    exit 1
  fi
done

started=$SECONDS
cmake -S "$source_dir/tests/winapi/cross" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$work/build" --parallel 2
echo "run_under_wine: cross build took $((SECONDS - started)) s"

# No Mono, no Gecko, and no menu entries written into the user's home.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
# Ends this prefix's Wine processes (its services included), whatever happens.
trap '"$wineserver" -k 2>/dev/null || true' EXIT
trap 'exit 124' TERM INT

booted=$SECONDS
# wineboot returns while the new prefix is still being set up; until that
# ends, a newly created service may not be found (1060) or fail to start (1053).
if ! timeout 120 "$wine" wineboot --init >/dev/null 2>&1 || ! timeout 120 "$wineserver" --wait; then
  echo "run_under_wine: the Wine prefix could not be created in $WINEPREFIX"
  exit 1
fi
echo "run_under_wine: new prefix took $((SECONDS - booted)) s"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
ran=$SECONDS
status=0
timeout 180 "$wine" "$work/build/winapi_conformance.exe" "$(windows_path "$work/build/winapi_stand_in_service.exe")" \
  || status=$?
echo "run_under_wine: suite took $((SECONDS - ran)) s, $((SECONDS - started)) s in all"
exit $status
