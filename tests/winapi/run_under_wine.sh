#!/usr/bin/env bash
# Cross-compiles the Win32 platform layer with the conformance suite and the
# stand-in service, then runs the suite under wine64 in a fresh private
# WINEPREFIX, headless. Each stage has its own time limit; Wine's own
# warnings stay in this run's output; the prefix is removed at the end.
# Usage: run_under_wine.sh <source folder> <work folder>
set -euo pipefail
source_dir=$1
work=$2

tools_present() {
  local tool
  for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine64 wineserver; do
    command -v "$tool" >/dev/null || [ -x "/usr/lib/wine/$tool" ] || return 1
  done
}
if ! tools_present; then
  echo "run_under_wine: installing the cross compiler and Wine through scripts/setup"
  timeout 900 "$source_dir/scripts/setup"
  tools_present || { echo "run_under_wine: scripts/setup did not install the Wine tools"; exit 1; }
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Runs one stage with its time limit; a stage that runs out ends the run.
stage() {
  local name=$1 limit=$2
  shift 2
  local began=$SECONDS status=0
  timeout "$limit" "$@" || status=$?
  if [ "$status" -eq 124 ]; then
    echo "run_under_wine: $name ran out of its $limit s"
  fi
  echo "run_under_wine: $name took $((SECONDS - began)) s"
  return "$status"
}

started=$SECONDS
stage "cross configuration" 120 cmake -S "$source_dir/tests/winapi/cross" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Debug >/dev/null
stage "cross build" 900 cmake --build "$work/build" --parallel 2

# No Mono, no Gecko, and no menu entries written into the user's home. Wine's
# default debug channels (errors and fixmes) are left on: they go to this log.
export WINEPREFIX="$work/prefix" WINEARCH=win64 DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY WINEDEBUG
rm -rf "$WINEPREFIX"
# Ends this prefix's Wine processes (its services included) and removes the
# prefix, whatever happens.
trap 'timeout 30 "$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
trap 'exit 124' TERM INT

# wineboot returns while the new prefix is still being set up; until that
# ends, a newly created service may not be found (1060) or fail to start (1053).
if ! stage "new prefix" 180 "$wine" wineboot --init || ! stage "prefix settling" 120 "$wineserver" --wait; then
  echo "run_under_wine: the Wine prefix could not be created in $WINEPREFIX"
  exit 1
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
status=0
stage "suite" 300 "$wine" "$work/build/winapi_conformance.exe" \
  "$(windows_path "$work/build/winapi_stand_in_service.exe")" \
  "$(windows_path "$work/build/winapi_not_a_service.exe")" || status=$?
echo "run_under_wine: $((SECONDS - started)) s in all"
exit $status
