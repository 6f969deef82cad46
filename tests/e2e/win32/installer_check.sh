#!/bin/sh
# The Windows installer under wine: scripts/installer builds QuorlinSetup.exe;
# a silent install (/S) puts Quorlin.exe (the very file built) and the
# uninstaller into Program Files, the Start-menu entry and the uninstall
# entry in place, and no autostart unless chosen; the silent uninstaller
# takes them all away again. Inside scripts/netns-run (QUORLIN_NETNS=1) with
# Xvfb at hand, the installed Quorlin runs during the uninstall, which must
# end it cleanly first. 77 = skipped (no makensis).
#
#   installer_check.sh PATH/TO/scripts/installer WINDOWS_BUILD_DIR
set -u
installer=$1; build=$2
command -v makensis >/dev/null || { echo "skipped: makensis is not installed (Debian package nsis)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
trap wine_env_cleanup EXIT
trap 'exit 1' INT TERM

sh "$installer" "$build" >"$dir/makensis.out" 2>&1 || fail "scripts/installer failed"
setup="$build/QuorlinSetup.exe"
[ -f "$setup" ] || fail "scripts/installer made no $setup"

with_quorlin=0
if [ "${QUORLIN_NETNS:-}" = 1 ] && command -v Xvfb >/dev/null; then
  with_quorlin=1
  start_xvfb
fi
start_wine
program="$WINEPREFIX/drive_c/Program Files/Quorlin"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorlin"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlin'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# reg_has KEY [VALUE]: the key (or its value) exists in the 64-bit registry.
reg_has() {
  if [ $# -eq 2 ]; then
    "$wine" reg query "$1" /v "$2" /reg:64 >/dev/null 2>&1
  else
    "$wine" reg query "$1" /reg:64 >/dev/null 2>&1
  fi
}

"$wine" "$setup" /S >"$dir/setup.out" 2>&1 || fail "the silent install failed"
cmp -s "$build/app/Quorlin.exe" "$program/Quorlin.exe" || fail "Program Files holds no copy of the Quorlin.exe built"
[ -f "$program/Uninstall.exe" ] || fail "no uninstaller in Program Files"
[ -f "$menu/Quorlin.lnk" ] || fail "no Start-menu entry"
[ -f "$menu/Uninstall Quorlin.lnk" ] || fail "no Start-menu entry for the uninstaller"
reg_has "$uninstall_key" UninstallString || fail "no uninstall entry in the registry"
reg_has "$run_key" Quorlin && fail "a silent install set Quorlin to start with Windows"
echo "ok: installed to Program Files with a Start-menu entry and an uninstall entry"

if [ $with_quorlin = 1 ]; then
  "$wine" "$program/Quorlin.exe" --verbose >"$dir/quorlin.out" 2>"$dir/quorlin.err" &
  q=$!
  i=0
  until grep -qs "quorlin: tray icon added" "$dir/quorlin.err"; do
    i=$((i + 1)); [ $i -gt 600 ] && fail "the installed Quorlin did not start"
    kill -0 $q 2>/dev/null || fail "the installed Quorlin ended at start"
    sleep 0.1
  done
fi

# The uninstaller copies itself away and starts the copy, so the one started
# here ends at once; the registry entry is the last thing its copy removes.
"$wine" "$program/Uninstall.exe" /S >"$dir/uninstall.out" 2>&1 || fail "the silent uninstall failed"
i=0
while reg_has "$uninstall_key"; do
  i=$((i + 1)); [ $i -gt 60 ] && fail "the uninstall entry is still in the registry after 30 seconds"
  sleep 0.5
done
[ -e "$program" ] && fail "Program Files still holds: $(ls "$program")"
[ -e "$menu" ] && fail "the Start-menu entry is still there"
if [ $with_quorlin = 1 ]; then
  kill -0 $q 2>/dev/null && { kill $q; fail "the uninstaller left Quorlin running"; }
  wait $q || fail "Quorlin, ended by the uninstaller, exited with an error"
  grep -qs "quorlin: tray icon removed" "$dir/quorlin.err" || fail "Quorlin, ended by the uninstaller, left its tray icon"
  echo "ok: the uninstaller ended the running Quorlin, which removed its icon"
fi
echo "ok: the uninstaller removed the program, its Start-menu entry and its uninstall entry"
