#!/bin/sh
# Quorlin.exe end to end under wine on an Xvfb display: the native
# quorlin-scan sends four codes, and a focused multi-line edit control of
# gui_probe.exe then holds exactly those lines; Quorlin's --verbose log shows
# the tray icon added and a balloon "Received new BarCode" per code. The tray
# callback for a right button press opens the menu, where "Quorlin" only
# closes it; after a restart of the shell the icon is back; "Chiudi" ends
# Quorlin, which removes its icon and announces its shutdown (quorlin-scan
# --until-shutdown then exits 0). Injected keys are shared by the whole
# display, so it has a display of its own. Quorlin broadcasts, so this runs
# only inside scripts/netns-run (QUORLIN_NETNS=1); 77 = skipped.
#
#   quorlin_gui.sh PATH/TO/Quorlin.exe PATH/TO/gui_probe.exe PATH/TO/native/quorlin-scan
set -u
quorlin=$1; probe=$2; scan=$3
[ "${QUORLIN_NETNS:-}" = 1 ] || { echo "skipped: run inside scripts/netns-run"; exit 77; }
[ -x "$scan" ] || { echo "skipped: no native quorlin-scan at $scan (build the linux-debug preset first)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  wine_env_cleanup
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds.
wait_for() {
  what=$1; tries=$(($2 * 10)); shift 2
  i=0
  until "$@"; do
    i=$((i + 1)); [ $i -gt $tries ] && fail "$what"
    sleep 0.1
  done
}

# wait_exit PID SECONDS: the process's exit code, or 124 if it still runs.
wait_exit() {
  i=0
  while kill -0 "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt $(($2 * 10)) ] && return 124
    sleep 0.1
  done
  wait "$1"
}

start_xvfb
start_wine

e=$(printf '\303\251')
printf '%s\n' 4006381333931 AB12 ab-12.3 "caf$e" >"$dir/expected.txt"

# Quorlin first: its tray icon must not take the focus from the edit control.
"$wine" "$quorlin" --verbose >"$dir/quorlin.out" 2>"$dir/quorlin.err" &
q=$!
pids="$pids $q"
wait_for "Quorlin did not start listening" 60 grep -qs "is listening" "$dir/quorlin.err"
wait_for "Quorlin's tray icon was not added" 20 grep -qs "quorlin: tray icon added" "$dir/quorlin.err"

"$wine" "$probe" target 'Z:'"$(echo "$dir" | tr / '\\')"'\edit.txt' >"$dir/probe.out" 2>"$dir/probe.err" &
t=$!
pids="$pids $t"
wait_for "the edit control did not get the focus" 60 grep -qs ready "$dir/probe.out"

"$scan" send --until-shutdown 30 $(cat "$dir/expected.txt") >"$dir/scan.out" 2>"$dir/scan.err" &
s=$!
pids="$pids $s"
wait_for "quorlin-scan did not send the codes" 60 grep -qs "sent 4 code" "$dir/scan.err"
wait_for "the edit control does not hold exactly the codes sent" 20 cmp -s "$dir/expected.txt" "$dir/edit.txt"
# A Windows program ends its lines with CR LF.
tr -d '\r' <"$dir/quorlin.err" >"$dir/quorlin.log"
while read -r code; do
  grep -qxF "quorlin: balloon \"Received new BarCode\" shown: $code" "$dir/quorlin.log" || fail "no balloon for $code"
done <"$dir/expected.txt"
grep -qs "setversion fail" "$dir/quorlin.log" && fail "the shell refused the balloon's version"
echo "ok: the focused edit control holds the four codes, each announced by a balloon"

"$wine" "$probe" tray-menu 1 >"$dir/menu.out" 2>&1 || fail "the tray menu could not be used"
wait_for "the menu did not report \"Quorlin\"" 20 grep -qs 'quorlin: tray menu: "Quorlin" chosen' "$dir/quorlin.err"
kill -0 "$q" 2>/dev/null || fail "choosing \"Quorlin\" in the tray menu ended Quorlin"
echo "ok: \"Quorlin\" in the tray menu only closes the menu"

"$wine" "$probe" shell-restart >"$dir/restart.out" 2>&1 || fail "the shell's restart could not be played"
wait_for "the icon was not added again after the shell restarted" 20 \
  grep -qs "quorlin: the shell restarted: tray icon added again" "$dir/quorlin.err"
echo "ok: after the shell's restart the icon is added again"

"$wine" "$probe" tray-menu 2 >"$dir/menu.out" 2>&1 || fail "the tray menu could not be used"
wait_exit "$q" 20; rc=$?
[ $rc -eq 124 ] && fail "Quorlin still runs after \"Chiudi\""
[ $rc -eq 0 ] || fail "Quorlin ended with exit code $rc"
grep -qs 'quorlin: tray menu: "Chiudi" chosen' "$dir/quorlin.err" || fail "the menu did not report \"Chiudi\""
grep -qs "quorlin: tray icon removed" "$dir/quorlin.err" || fail "the tray icon was not removed"
wait_exit "$s" 20; rc=$?
[ $rc -eq 0 ] || fail "quorlin-scan --until-shutdown exited with $rc"
grep -qs "receiver shut down" "$dir/scan.err" || fail "quorlin-scan did not see the shutdown"
echo "ok: \"Chiudi\" in the tray menu ended Quorlin, its icon was removed and its shutdown seen"

"$wine" "$probe" close-target || fail "the probe window could not be closed"
wait_exit "$t" 20; rc=$?
[ $rc -eq 0 ] || fail "gui_probe target ended with exit code $rc"
cmp -s "$dir/expected.txt" "$dir/edit.txt" || fail "the edit control's final text differs from the codes sent"
echo "ok: nothing else was typed"
