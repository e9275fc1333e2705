#!/usr/bin/env bash
# The Windows program, proven under Wine in a private prefix, headless:
# 1. builds and packages it (scripts/package-windows), and a newer installer;
# 2. installs the MSI with msiexec /qn: the files and the Start menu shortcut
#    are where they should be;
# 3. starts the installed TalvoraManager.exe with the offscreen platform: it
#    draws its first frame; then with the windows platform on Xvfb, where its
#    sign-in screen is grabbed to sign-in.png and checked for size and content;
# 4. runs the manager's service and store code built for Windows
#    (windows_manager_test.exe) against Wine's service control manager;
# 5. installs the newer MSI over it (one product left; the older one then
#    refuses to go back over it), then uninstalls: what it installed goes, a
#    file it did not install stays.
# Exits 77 (skipped) when no Windows prefix is present.
# Usage: run_windows_tests.sh <source folder> <work folder> <screen grabber>
set -euo pipefail
source_dir=$1
work=$2
grab=$3

prefix=$("$source_dir/scripts/windows-deps" --print-prefix)
if [ ! -f "$prefix/.talvora-prefix-path" ]; then
  echo "skipped: no Windows prefix (scripts/windows-deps builds it)"
  exit 77
fi

# Runs one stage with its time limit and says how long it took.
stage() {
  local name=$1 limit=$2
  shift 2
  local began=$SECONDS status=0
  timeout "$limit" "$@" || status=$?
  [ "$status" -eq 124 ] && echo "windows: $name ran out of its $limit s"
  echo "windows: $name took $((SECONDS - began)) s"
  return "$status"
}
fail() {
  echo "windows: FAILED: $*"
  exit 1
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Waits until every program of the prefix has ended (an installer's helpers
# included), so that what they wrote is there to be read.
settle() { timeout 120 "$wineserver" --wait 2>/dev/null || true; }

started=$SECONDS
cd "$source_dir"
stage "Windows build and packages" 1200 scripts/package-windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
newer=${version%.*}.$((${version##*.} + 1))
stage "newer installer ($newer)" 300 scripts/package-windows --version "$newer" >/dev/null
package=$source_dir/build/windows/package
tests=$source_dir/build/windows/tests

wine=$(command -v wine)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY DISPLAY
rm -rf "$WINEPREFIX"
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  timeout 30 "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

stage "new Wine prefix" 180 "$wine" wineboot --init >/dev/null 2>&1 || fail "no Wine prefix"
stage "prefix settling" 120 "$wineserver" --wait
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Talvora Manager"

# 2. Installation.
stage "msiexec /i" 300 "$wine" msiexec /i "$(windows_path "$package/TalvoraManager-$version-x64.msi")" /qn ||
  fail "msiexec /i refused the installer"
settle
for file in TalvoraManager.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll tls/qschannelbackend.dll; do
  [ -f "$installed/$file" ] || fail "$file is not in C:\\Program Files\\Talvora Manager"
done
if (cd "$source_dir/build/windows/app" && find . -type f | while IFS= read -r file; do
  cmp -s "$file" "$installed/$file" || echo "$file"
done) | grep -q .; then
  fail "the installed files differ from the program's folder"
fi
shortcut_all="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Talvora Manager.lnk"
shortcut_user=$(find "$drive_c/users" -path '*Start Menu/Programs/Talvora Manager.lnk' | head -n 1)
if [ -f "$shortcut_all" ]; then
  echo "windows: the Start menu shortcut is in the machine's Start menu"
elif [ -n "$shortcut_user" ]; then
  echo "KNOWN WINE DIFFERENCE: an installer for the whole machine (ALLUSERS=1) puts its shortcut" \
    "in the machine's Start menu on Windows; Wine's msiexec puts it in the user's"
else
  fail "no Start menu shortcut"
fi

# 3. The installed program draws its first frame: headless, then on a display.
program="$(windows_path "$installed")\\TalvoraManager.exe"
first_frame() {
  local marker=$1 log=$2
  shift 2
  rm -f "$marker"
  env "$@" TALVORA_STARTED_FILE="$(windows_path "$marker")" "$wine" "$program" >"$log" 2>&1 &
  # The installed program is started by Wine's loader, whose first start in
  # a new prefix takes a while: two minutes at most.
  local pid=$! waited=0
  while [ ! -f "$marker" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 120 ]; do
    sleep 1
    waited=$((waited + 1))
  done
  [ -f "$marker" ] || { cat "$log"; return 1; }
  echo "windows: first frame after $waited s"
}
# Wine passes on no variable whose name starts with QT_; the WINE prefix maps it.
first_frame "$work/started-offscreen" "$work/offscreen.log" \
  WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu' ||
  fail "TalvoraManager.exe drew no frame offscreen"
"$wineserver" -k 2>/dev/null || true
"$wineserver" --wait 2>/dev/null || true

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
first_frame "$work/started-display" "$work/display.log" DISPLAY="$display" ||
  fail "TalvoraManager.exe drew no frame on the display"
# The frame is drawn; give the window its last paint.
sleep 2
read -r width height content < <(DISPLAY=$display "$grab" "$work/sign-in.png")
echo "windows: sign-in screen $width x $height, $content pixels drawn on its background ($work/sign-in.png)"
[ "$width" -ge 800 ] && [ "$height" -ge 600 ] || fail "the window is $width x $height, smaller than 800 x 600"
[ "$content" -ge 5000 ] || fail "the sign-in screen is blank"
"$wineserver" -k 2>/dev/null || true
"$wineserver" --wait 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null
xvfb_pid=

# 4. The service and store code against Wine's own.
dll_dirs="$(windows_path "$prefix/bin");$(windows_path "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")");Z:\\usr\\x86_64-w64-mingw32\\lib"
status=0
stage "service and store code" 300 env WINEPATH="$dll_dirs" \
  TALVORA_TEST_SERVICE_PROGRAM="$(windows_path "$tests/windows_test_service.exe")" \
  "$wine" "$tests/windows_manager_test.exe" \
  -o "$(windows_path "$work/windows_manager_test.txt"),txt" || status=$?
cat "$work/windows_manager_test.txt" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "windows_manager_test.exe"

# 5. Upgrade (and no downgrade), then uninstall.
stage "msiexec /i (newer)" 300 "$wine" msiexec /i "$(windows_path "$package/TalvoraManager-$newer-x64.msi")" /qn ||
  fail "msiexec /i refused the newer installer"
# The products that Windows lists as installed, as "name version" lines.
installed_products() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '/DisplayName/ {sub(/.*REG_SZ +/, ""); name=$0}
      /DisplayVersion/ {sub(/.*REG_SZ +/, ""); if (name ~ /Talvora Manager/) print name " " $0}'
}
settle
products=$(installed_products)
[ "$products" = "Talvora Manager $newer" ] ||
  fail "after the upgrade, the installed products are: ${products:-none}"
echo "windows: the newer installer replaced the older one"
if timeout 300 "$wine" msiexec /i "$(windows_path "$package/TalvoraManager-$version-x64.msi")" /qn; then
  fail "the older installer went over the newer one"
fi
settle
products=$(installed_products)
[ "$products" = "Talvora Manager $newer" ] ||
  fail "after the older installer, the installed products are: ${products:-none}"
echo "windows: the older installer refused to go over the newer one"

echo "not installed by the MSI" >"$installed/notes.txt"
stage "msiexec /x" 300 "$wine" msiexec /x "$(windows_path "$package/TalvoraManager-$newer-x64.msi")" /qn ||
  fail "msiexec /x failed"
settle
left=$(cd "$installed" && find . -type f ! -name notes.txt)
[ -z "$left" ] || fail "the uninstall left: $left"
[ -f "$installed/notes.txt" ] || fail "the uninstall removed a file it had not installed"
[ ! -e "$shortcut_all" ] && [ ! -e "$shortcut_user" ] || fail "the uninstall left the shortcut"
echo "windows: the uninstall removed what it installed and nothing else"
echo "windows: $((SECONDS - started)) s in all"
